// The usual spellings of a number, read in place without the general
// grammar of text/decimal_grammar.h, eight digits at a time (SWAR: the
// eight bytes as one 64-bit word). Whatever they decline, the grammar
// reads.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "text/decimal_conversion.h"
#include "text/decimal_grammar.h"

namespace td {

// Eight bytes at p with the first in the low byte, on any processor: the
// order the digit arithmetic below needs.
[[gnu::always_inline]] inline std::uint64_t load8(const char* p) {
  std::uint64_t v;
  __builtin_memcpy(&v, p, 8);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
  return v;
}

// Bit 7 of each byte of v set where the byte is not '0'..'9': adding 0x46
// sets the top bit of a byte above '9', subtracting '0' that of a byte below
// '0'. A carry or borrow between bytes starts at a byte that is flagged
// itself, so the lowest flagged byte is exact; those above it may not be.
[[gnu::always_inline]] inline std::uint64_t non_digits(std::uint64_t v) {
  return ((v + 0x4646464646464646u) | (v - 0x3030303030303030u)) & 0x8080808080808080u;
}

// True when all eight bytes of v are '0'..'9'.
[[gnu::always_inline]] inline bool eight_digits(std::uint64_t v) { return non_digits(v) == 0; }

// The value of eight digits 0..9 in the bytes of v, the first (low) byte the
// most significant: the multiplications combine neighbours into 2 digits,
// then 4, then 8.
[[gnu::always_inline]] inline std::uint64_t digits_value(std::uint64_t v) {
  v = (v * 10) + (v >> 8);
  v = (((v & 0x000000FF000000FFu) * (100 + (1000000ULL << 32))) +
       (((v >> 16) & 0x000000FF000000FFu) * (1 + (10000ULL << 32)))) >>
      32;
  return static_cast<std::uint32_t>(v);
}

// The value of eight digit bytes '0'..'9'.
[[gnu::always_inline]] inline std::uint64_t eight_digits_value(std::uint64_t v) {
  return digits_value(v - 0x3030303030303030u);
}

// The digits at r appended to m, eight at a time while there are eight;
// returns the byte after them.
[[gnu::always_inline]] inline const char* append_digits(const char* r, std::uint64_t& m) {
  while (eight_digits(load8(r))) {
    m = m * 100000000 + eight_digits_value(load8(r));
    r += 8;
  }
  while (is_decimal_digit(*r)) m = m * 10 + static_cast<unsigned>(*r++ - '0');
  return r;
}

// The exponent after the 'e' of a short spelling: "[+-]d{1,4}" at x. Returns
// the byte after it, or nullptr for no digit ("1e" is no number) or more
// than four (a value the short paths leave to the general grammar).
[[gnu::always_inline]] inline const char* short_exponent(const char* x, int& e) {
  const bool neg = *x == '-';
  x += (*x == '-') | (*x == '+');
  const char* const first = x;
  int v = 0;
  while (is_decimal_digit(*x) && x - first < 5) v = v * 10 + (*x++ - '0');
  if (x == first || x - first > 4) return nullptr;
  e = neg ? -v : v;
  return x;
}

// "[digits][.digits]" with 1 to 7 digits in the eight bytes at q, then
// (with kExponent) "[(e|E)[+-]d{1,4}]": the digits as one number m and the
// power of ten e10 to scale it by. false: another shape (eight digits or
// more, with a point more than seven, no digit, a longer exponent), for the
// loop of parse_short_decimal.
//   "12.5 " -> m = 125, e10 = -1     "53e-1" -> m = 53, e10 = -1
template <bool kExponent>
[[gnu::always_inline]] inline bool eight_byte_decimal(const char* q, std::uint64_t& m, int& e10,
                                                      const char*& end) {
  std::uint64_t v = load8(q);
  const std::uint64_t nd = non_digits(v);
  if (nd == 0) [[unlikely]]
    return false; // eight digits or more
  // Bit offsets of bytes: the first that is no digit, and (below) the end
  // of the digits once the point is out of the way.
  const auto at = static_cast<unsigned>(std::countr_zero(nd)) - 7;
  const bool point = static_cast<char>(v >> at) == '.';
  if (point) { // close the gap of the point: the bytes above it move down one
    const std::uint64_t below = (std::uint64_t{1} << at) - 1;
    v = (v & below) | ((v >> 8) & ~below);
  }
  // The first byte that is no digit is exact now (see non_digits); the
  // byte moved in at the top is 0, so after a point there are at most 7,
  // and where there are 7 the ninth byte tells whether more follow.
  const auto bits = static_cast<unsigned>(std::countr_zero(non_digits(v))) - 7;
  end = q + bits / 8 + point;
  if (bits == 0 || (point && bits == 56 && is_decimal_digit(q[8]))) [[unlikely]]
    return false;
  // Shifted to the top, the digits get zeros before them: the number itself.
  m = digits_value((v - 0x3030303030303030u) << (64 - bits));
  e10 = static_cast<int>(at / 8) - static_cast<int>(bits / 8);
  if constexpr (kExponent) {
    if ((*end | 0x20) == 'e') {
      int e = 0;
      end = short_exponent(end + 1, e);
      if (end == nullptr) return false;
      e10 += e;
    }
  }
  return true;
}

// The usual spellings, read in place without the general grammar:
// [+-] digits [. digits] [(e|E) [+-] digits] with 1 to 19 mantissa digits
// (leading zeros included) and an exponent of 1 to 4 digits. Returns the
// byte after the number, or nullptr where the general grammar must decide
// (the value is then unset): another shape, or a value both fast
// conversions decline (an overflow). Reads up to 8 bytes past the number:
// the buffer's padding allows it. Without kExponent no exponent is read:
// for text known to have none, it stops before an 'e'.
//   "-12.25 " -> -12.25, stops at " "     "5." -> 5     "2.50E+00" -> 2.5
//   "7.947504738483411e-01" -> 0.7947504738483411     "1e" "." -> nullptr
template <bool kExponent = true>
[[gnu::always_inline]] inline const char* parse_short_decimal(const char* p, double& out) {
  const char c = *p;
  const char* const first = p + ((c == '-') | (c == '+'));
  {
    // Most values: at most seven digits and a short exponent, read without
    // a loop.
    std::uint64_t m8 = 0;
    int e10 = 0;
    const char* end = nullptr;
    if (eight_byte_decimal<kExponent>(first, m8, e10, end)) [[likely]] {
      if constexpr (!kExponent) {
        // m8 < 10^7 and e10 in -7..0: one exact division. The sign is set
        // as a whole word: a flag byte kept in memory would cost a stalled
        // load when the word is read back.
        const std::uint64_t sign =
            (static_cast<std::uint64_t>(static_cast<unsigned char>(c ^ '-')) - 1) & (std::uint64_t{1} << 63);
        out = std::bit_cast<double>(
            std::bit_cast<std::uint64_t>(static_cast<double>(m8) / kExactPowersOfTen[-e10]) | sign);
        return end;
      }
      if (exact_operands(c == '-', m8, e10, out)) return end; // declines only beyond 10^22
    }
  }
  std::uint64_t m = 0; // wraps beyond 19 digits, which are declined
  const char* r = append_digits(first, m);
  std::int64_t e10 = 0;
  std::size_t point = 0;
  if (*r == '.') {
    const char* const f = ++r;
    r = append_digits(r, m);
    e10 = -(r - f);
    point = 1;
  }
  const auto digits = static_cast<std::size_t>(r - first) - point;
  if (digits - 1 >= 19) [[unlikely]]
    return nullptr;
  if (kExponent && (*r | 0x20) == 'e') {
    int e = 0;
    r = short_exponent(r + 1, e);
    if (r == nullptr) [[unlikely]]
      return nullptr;
    e10 += e;
  }
  return exact_to_double(c == '-', m, e10, out) ? r : nullptr;
}

} // namespace td
