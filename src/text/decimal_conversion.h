// The conversion of a decimal number to the nearest double, as formatted
// extraction gives it: m x 10^e10 correctly rounded (ties to even), the
// same bits on every processor. Three paths, tried in this order:
//
//   exact operands   m <= 2^53, |e10| <= 22: one IEEE multiplication or
//                    division. Declines anything else.
//   128-bit product  m < 2^64, e10 in -342..308: m times a 128-bit
//                    truncation of 5^e10, rounded once. Declines an
//                    overflow and the (never yet seen) product whose
//                    truncation leaves the rounding undecided.
//   general          every value, from all its digits (decimal.cpp).
//
// The first needs IEEE double arithmetic without excess precision, which
// the build guarantees (SSE2 arithmetic on 32-bit x86).
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "text/decimal_grammar.h"

namespace td {

// v with its sign bit set when `neg`: no branch on the sign of the data.
[[gnu::always_inline]] inline double with_sign(double v, bool neg) {
  return std::bit_cast<double>(std::bit_cast<std::uint64_t>(v) | static_cast<std::uint64_t>(neg) << 63);
}

// 10^0 .. 10^22: every one is a double exactly.
inline constexpr double kExactPowersOfTen[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                 1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                                 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// m x 10^e10 (negated if `neg`) where both operands are doubles exactly: the
// one rounding of the IEEE operation is the correct one. false: m > 2^53 or
// |e10| > 22.
//   (false, 125, -1) -> 12.5      (true, 3, 22) -> -3e22
[[gnu::always_inline]] inline bool exact_operands(bool neg, std::uint64_t m, std::int64_t e10, double& out) {
  if (m > (std::uint64_t{1} << 53) || e10 < -22 || e10 > 22) return false;
  const auto dm = static_cast<double>(m);
  out = with_sign(e10 >= 0 ? dm * kExactPowersOfTen[e10] : dm / kExactPowersOfTen[-e10], neg);
  return true;
}

// The powers of five of the product path: for q in kMinPower..kMaxPower,
// kPowersOfFive[2 (q - kMinPower)] and the word after it hold the 128 bits
// of 5^q scaled by a power of two to [2^127, 2^128): truncated for q >= 0,
// truncated and raised by one unit for q < 0.
inline constexpr int kMinPower = -342; // below: 0 for any m < 2^64
inline constexpr int kMaxPower = 308;  // above: an overflow for any m > 0
extern const std::uint64_t kPowersOfFive[2 * (kMaxPower - kMinPower + 1)];

struct Wide {
  std::uint64_t high, low;
};

// The full product a x b.
[[gnu::always_inline]] inline Wide multiply_wide(std::uint64_t a, std::uint64_t b) {
#ifdef __SIZEOF_INT128__
  __extension__ using U128 = unsigned __int128;
  const U128 r = static_cast<U128>(a) * b;
  return {static_cast<std::uint64_t>(r >> 64), static_cast<std::uint64_t>(r)};
#else
  // Four 32 x 32-bit products, for processors without a 64-bit high product.
  const std::uint64_t a0 = a & 0xffffffffu, a1 = a >> 32, b0 = b & 0xffffffffu, b1 = b >> 32;
  const std::uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
  const std::uint64_t mid = (p00 >> 32) + (p01 & 0xffffffffu) + (p10 & 0xffffffffu);
  return {p11 + (p01 >> 32) + (p10 >> 32) + (mid >> 32), (mid << 32) | (p00 & 0xffffffffu)};
#endif
}

// m x 10^e10 (negated if `neg`), correctly rounded, for any m. m x 10^q =
// m x 5^q x 2^q: m is shifted to the top of its word and multiplied by the
// 128-bit 5^q; the high 64 bits of that product hold the 53 bits of the
// double, a rounding bit and a bit the leading one may still move by, and
// its low 9 bits tell whether the truncation of 5^q could matter: only when
// all are ones do the next 64 bits of 5^q enter. false: an overflow (left
// to the general conversion, which reports it), or a product still
// undecided then outside the exponents where the 128 bits are exact
// (-27..55).
//   (false, 57000000000000002, -16) -> 5.7000000000000002   (false, 1, 400) -> false
[[gnu::always_inline]] inline bool product_to_double(bool neg, std::uint64_t m, std::int64_t e10,
                                                     double& out) {
  if (static_cast<std::uint64_t>(e10 - kMinPower) > kMaxPower - kMinPower || m == 0) [[unlikely]] {
    if (e10 > kMaxPower && m != 0) return false;
    out = with_sign(0.0, neg);
    return true;
  }
  const int q = static_cast<int>(e10);
  const int lz = std::countl_zero(m);
  const std::uint64_t w = m << lz;
  const std::size_t at = 2 * static_cast<std::size_t>(q - kMinPower);
  Wide p = multiply_wide(w, kPowersOfFive[at]);
  if ((p.high & 0x1ff) == 0x1ff) [[unlikely]] {
    const std::uint64_t next = multiply_wide(w, kPowersOfFive[at + 1]).high;
    p.low += next;
    p.high += p.low < next;
    if (p.low == ~std::uint64_t{0} && (q < -27 || q > 55)) return false;
  }
  // The product's leading one is bit 127 or 126: keep 54 bits below it.
  const int upper = static_cast<int>(p.high >> 63);
  const int shift = upper + 9;
  std::uint64_t mant = p.high >> shift;
  // The biased binary exponent: floor(log2(5^q)) + q, from a fixed-point
  // log2(10) that is exact for |q| < 350.
  const int power2 = ((217706 * q) >> 16) + 63 + upper - lz + 1023;
  if (power2 <= 0) [[unlikely]] { // subnormal, or zero
    if (1 - power2 >= 64) {
      out = with_sign(0.0, neg);
      return true;
    }
    mant >>= 1 - power2;
    mant = (mant + (mant & 1)) >> 1;
    // Rounding up may reach the smallest normal: its exponent bit is then
    // the mantissa's bit 52 already.
    out = std::bit_cast<double>(mant | static_cast<std::uint64_t>(neg) << 63);
    return true;
  }
  // A tie rounds to even: the product is exact only for small q, and it is
  // a tie only if nothing below the rounding bit was shifted out.
  if (p.low <= 1 && q >= -4 && q <= 23 && (mant & 3) == 1 && (mant << shift) == p.high)
    mant &= ~std::uint64_t{1};
  mant = (mant + (mant & 1)) >> 1;
  // mant is 2^52 .. 2^53 with its leading one at the exponent's lowest bit:
  // added, rounding up to 2^53 carries into the exponent.
  const std::uint64_t b = (static_cast<std::uint64_t>(power2 - 1) << 52) + mant;
  if (b >= 0x7ff0000000000000u) return false;
  out = std::bit_cast<double>(b | static_cast<std::uint64_t>(neg) << 63);
  return true;
}

// m x 10^e10 (negated if `neg`), correctly rounded, by the first of the two
// fast paths that takes it. false: the general conversion must decide.
[[gnu::always_inline]] inline bool exact_to_double(bool neg, std::uint64_t m, std::int64_t e10, double& out) {
  if (exact_operands(neg, m, e10, out)) [[likely]]
    return true;
  return product_to_double(neg, m, e10, out);
}

// Everything the fast paths decline: from all the digits.
bool decimal_to_double_slow(const DecimalDigits& d, double& out);

// The double nearest to `d`, as formatted extraction gives it. false: the
// value overflows (a failure of extraction); an underflow gives the
// correctly rounded value, zero keeping the sign.
//   {-, 125, n=3, point=2} -> -12.5      {+, 1, n=1, point=401} -> false
inline bool decimal_to_double(const DecimalDigits& d, double& out) {
  if (d.count <= 19) [[likely]] {
    if (exact_to_double(d.negative, d.mantissa, d.point - d.count, out)) return true;
  } else {
    // More than 19 digits: the value lies in [m, m + 1) x 10^e for the
    // first 19 as m. Where both ends round to one double, so does it.
    const std::int64_t e = d.point - 19;
    double low = 0, high = 0;
    if (product_to_double(d.negative, d.mantissa, e, low) &&
        product_to_double(d.negative, d.mantissa + 1, e, high) &&
        std::bit_cast<std::uint64_t>(low) == std::bit_cast<std::uint64_t>(high)) {
      out = low;
      return true;
    }
  }
  return decimal_to_double_slow(d, out);
}

} // namespace td
