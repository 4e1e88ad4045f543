#include "text/decimal.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace td {
namespace {

std::uint64_t bits(double d) { return std::bit_cast<std::uint64_t>(d); }

// The text with NUL padding after it, as the reader's buffer has.
struct Padded {
  std::string text;
  explicit Padded(std::string t) : text(std::move(t)) { text.append(16, '\0'); }
  const char* data() const { return text.data(); }
};

// The general grammar and conversion, as the scanner and the record kernel
// run them on a token in place. false: not a number or out of range.
[[maybe_unused]] bool general(const char* p, double& out, std::size_t& consumed) {
  DecimalDigits d;
  InPlace at{p};
  const bool ok = parse_decimal(at, d) && decimal_to_double(d, out);
  consumed = static_cast<std::size_t>(at.p - p);
  return ok;
}

TEST(Decimal, ShortSpellingsAndWhatTheyLeaveToTheGrammar) {
  struct Case {
    const char* text;
    bool taken;   // parse_short_decimal reads it
    double value; // when taken
    std::size_t consumed;
  };
  const Case cases[] = {
      {"-12.25 ", true, -12.25, 6},
      {"5. ", true, 5.0, 2},
      {".5", true, 0.5, 2},
      {"+0.125", true, 0.125, 6},
      {"-0", true, -0.0, 2},
      {"2.50E+00 ", true, 2.5, 8},
      {"-4.000000E-01 ", true, -0.4, 13}, // seven digits and a point fill the eight bytes
      {"1234.567 ", true, 1234.567, 8},
      {".1234567", true, 0.1234567, 8},
      {"1234567.", true, 1234567.0, 8},
      {"9.8000001 ", true, 9.8000001, 9}, // and an eighth digit after them
      {"7.947504738483411e-01", true, 0.7947504738483411, 21},
      {"-5.7000000000000002", true, -5.7000000000000002, 19},
      {"1234567890123456789", true, 1234567890123456789.0, 19},
      {"00000000000000000001", false, 0, 0}, // 20 digits with the zeros
      {"1e99", true, 1e99, 4},               // beyond 10^22: the 128-bit product
      {"1e400", false, 0, 0},                // an overflow, which the grammar reports
      {"1e", false, 0, 0},
      {"1e+", false, 0, 0},
      {"1e12345", false, 0, 0}, // an exponent of more than four digits
      {"5e99300993030099300778", false, 0, 0},
      {".", false, 0, 0},
      {"-", false, 0, 0},
      {"1.2.3", true, 1.2, 3},                            // stops where the grammar stops
      {"9007199254740993", true, 9007199254740992.0, 16}, // 2^53 + 1: a tie, to even
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const Padded in(c.text);
    double v = 7;
    const char* end = parse_short_decimal(in.data(), v);
    // Text without an exponent reads alike where exponents are ruled out.
    if (std::string_view(c.text).find_first_of("eE") == std::string_view::npos) {
      double w = 7;
      const char* end_w = parse_short_decimal<false>(in.data(), w);
      EXPECT_EQ(end_w, end);
      if (end != nullptr) {
        EXPECT_EQ(bits(w), bits(v));
      }
    }
    if (end == nullptr) {
      EXPECT_FALSE(c.taken);
      continue;
    }
    EXPECT_TRUE(c.taken);
    EXPECT_EQ(bits(v), bits(c.value)) << std::hexfloat << v;
    EXPECT_EQ(static_cast<std::size_t>(end - in.data()), c.consumed);
  }
}

#if defined(__SIZEOF_INT128__) && __LDBL_MANT_DIG__ == 64
__extension__ typedef unsigned __int128 U128;

// The cases where rounding first to a 64-bit mantissa (the x87 format) and
// then to a double goes wrong: decimals of up to 19 digits that lie within
// half a unit of the 64-bit mantissa of a midpoint between two doubles, so
// that the first rounding lands on the midpoint. Both readings must give
// what strtod gives (correctly rounded).
TEST(Decimal, NearMidpointsAgreeWithStrtod) {
  std::mt19937_64 rng(20261213);
  int near = 0;
  int failures = 0;
  for (int i = 0; i < 200000 && failures < 5; ++i) {
    // A midpoint M = j / 2^s between doubles of [2^e, 2^(e+1)): j has 54 bits.
    // With 19 digits a decimal comes closer to a midpoint than half a unit
    // of the 64-bit mantissa without being it only for mid-sized values.
    const int e = 14 + static_cast<int>(rng() % 16);
    const int k = 18 - (e * 3 + 9) / 10; // as many decimals as 19 digits allow
    const U128 j = (std::uint64_t{1} << 52 | (rng() & ((std::uint64_t{1} << 52) - 1))) * 2 + 1;
    const int s = 53 - e; // M = j / 2^s, s >= 14
    // m = round(M * 10^k) must fit 19 digits.
    U128 p10 = 1;
    for (int t = 0; t < k; ++t) p10 *= 10;
    const U128 scaled = j * p10;
    const U128 m = (scaled + (static_cast<U128>(1) << (s - 1))) >> s;
    if (m == 0 || m >= static_cast<U128>(10000000000000000000ull)) continue;
    std::string digits = std::to_string(static_cast<std::uint64_t>(m));
    if (static_cast<int>(digits.size()) <= k)
      digits.insert(0, static_cast<std::size_t>(k) - digits.size() + 1, '0');
    std::string text = digits.substr(0, digits.size() - static_cast<std::size_t>(k)) + "." +
                       digits.substr(digits.size() - static_cast<std::size_t>(k));
    if (rng() % 2 == 0) text.insert(0, "-");
    const double want = std::strtod(text.c_str(), nullptr);
    // The first rounding, to 64 bits, lands on the midpoint itself.
    const long double first = static_cast<long double>(static_cast<std::uint64_t>(m)) / std::pow(10.0L, k);
    near += first == std::ldexp(static_cast<long double>(static_cast<std::uint64_t>(j)), -s) && k < s;
    const Padded in(text + " ");
    double got = 0;
    if (parse_short_decimal(in.data(), got) != nullptr && bits(got) != bits(want)) {
      ADD_FAILURE() << "parse_short_decimal(\"" << text << "\") = " << std::hexfloat << got << ", strtod "
                    << want;
      ++failures;
    }
    std::size_t consumed = 0;
    if (!general(in.data(), got, consumed) || bits(got) != bits(want)) {
      ADD_FAILURE() << "general(\"" << text << "\") = " << std::hexfloat << got << ", strtod " << want;
      ++failures;
    }
  }
  EXPECT_GT(near, 200); // the test reaches the cases it is meant for
}
#else
TEST(Decimal, NearMidpointsAgreeWithStrtod) {
  GTEST_SKIP() << "the cases are built with 128-bit integers and the 64-bit mantissa of x87 long doubles, "
                  "which this target does not have";
}
#endif

// Conversions where a fast path could round wrongly: ties, the digit after
// a tie, the ends of the range, more digits than the fast paths take. Each
// text is read by the general grammar and, where it takes it, the short
// reading; both must give the bits of the literal.
TEST(Decimal, HardConversionsRoundCorrectly) {
  struct Case {
    const char* text;
    double value;
  };
  const Case cases[] = {
      {"9007199254740993", 0x1p53},                          // 2^53 + 1, a tie: to even
      {"9007199254740995", 0x1.0000000000002p53},            // a tie: to even, upwards
      {"9007199254740993.0000000001", 0x1.0000000000001p53}, // just above the tie
      {"900719925474099.25e1", 0x1p53},                      // the tie with a point
      // One IEEE division each; rounded first to the 64 bits of x87
      // arithmetic, then to a double, they would come out one unit off.
      {"7.536165937769987", 0x1.e2508aeffce19p2},
      {"0.4851928097000133", 0x1.f0d66247a9e3fp-2},
      {"5.7000000000000002", 0x1.6cccccccccccdp2},
      {"0.10000000000000001", 0x1.999999999999ap-4},
      {"1.00000000000000011102230246251565404236316680908203125", 0x1p0}, // 1 + 2^-53, a tie
      {"1.00000000000000011102230246251565404236316680908203126", 0x1.0000000000001p0},
      {"123456789012345678901234567890", 0x1.8ee90ff6c373ep96},
      {"2.2250738585072011e-308", 0x0.fffffffffffffp-1022}, // the largest subnormal
      {"2.2250738585072012e-308", 0x1p-1022},               // rounds up to the smallest normal
      {"4.9406564584124654e-324", 0x0.0000000000001p-1022}, // the smallest subnormal
      {"2.4703282292062328e-324", 0x0.0000000000001p-1022}, // just above half of it
      {"2.4703282292062327e-324", 0.0},                     // just below: zero
      {"-1e-400", -0.0},
      {"1.7976931348623157e308", 0x1.fffffffffffffp1023}, // the largest double
      {"1.7976931348623158e308", 0x1.fffffffffffffp1023}, // still below the tie with 2^1024
      {"8.98846567431158e307", 0x1p1023},
      {"1e23", 0x1.52d02c7e14af6p76}, // the first power of ten that is no double
      {"7.2057594037927933e16", 0x1p56},
      {"3.0517578125e-05", 0x1p-15},
      {"0.000000000000000000000000000000000000001", 0x1.5c72fb1552d83p-130},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const Padded in(c.text);
    double v = 7;
    std::size_t consumed = 0;
    ASSERT_TRUE(general(in.data(), v, consumed));
    EXPECT_EQ(bits(v), bits(c.value)) << std::hexfloat << v;
    EXPECT_EQ(consumed, std::string_view(c.text).size());
    if (parse_short_decimal(in.data(), v) != nullptr) {
      EXPECT_EQ(bits(v), bits(c.value)) << std::hexfloat << v;
    }
  }
  // Beyond the largest double (half a unit up is a tie that rounds to
  // 2^1024): an overflow, which extraction reports as no number.
  for (const char* text : {"1.7976931348623159e308", "1e309", "-2e308"}) {
    const Padded in(text);
    double v = 7;
    std::size_t consumed = 0;
    EXPECT_FALSE(general(in.data(), v, consumed)) << text;
    EXPECT_EQ(parse_short_decimal(in.data(), v), nullptr) << text;
  }
}

// The exact decimal expansion of the midpoint between the positive double
// of bits `b` and the next one up: digits and a power of ten.
std::string midpoint_text(std::uint64_t b) {
  const auto field = static_cast<int>(b >> 52);
  std::uint64_t j = b & ((std::uint64_t{1} << 52) - 1);
  if (field != 0) j |= std::uint64_t{1} << 52;
  int e = (field != 0 ? field : 1) - 1075; // value = j x 2^e, midpoint (2j + 1) x 2^(e - 1)
  j = 2 * j + 1;
  e -= 1;
  std::string digits = std::to_string(j); // most significant first
  const int factor = e >= 0 ? 2 : 5;      // x 2^e, or x 5^-e x 10^e
  for (int k = 0; k < (e >= 0 ? e : -e); ++k) {
    int carry = 0;
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
      const int d = (*it - '0') * factor + carry;
      *it = static_cast<char>('0' + d % 10);
      carry = d / 10;
    }
    if (carry != 0) digits.insert(0, 1, static_cast<char>('0' + carry));
  }
  return digits + "e" + std::to_string(e >= 0 ? 0 : e);
}

// Seeded random numbers against stream extraction (`>>`), the reading that
// defines the value: every power of ten the product path has, decimals of
// 1 to 24 digits, and midpoints between two doubles (subnormal ones too),
// cut to 17 to 19 digits (just below), one unit up in the last digit (just
// above), and exact (a tie).
TEST(Decimal, RandomNumbersAgreeWithStreamExtraction) {
  std::mt19937_64 rng(20261213);
  std::vector<std::string> texts;
  const auto digits = [&](int n) {
    std::string t;
    for (int i = 0; i < n; ++i) t += static_cast<char>('0' + rng() % 10);
    return t;
  };
  for (int q = -350; q <= 315; ++q)
    for (int n : {1, 17, 19}) texts.push_back(digits(n) + "e" + std::to_string(q));
  for (int i = 0; i < 4000; ++i) {
    std::string t = digits(1 + static_cast<int>(rng() % 24));
    t.insert(static_cast<std::size_t>(rng() % (t.size() + 1)), ".");
    if (rng() % 4 == 0) t.insert(0, "-");
    if (rng() % 2 == 0) t += (rng() % 2 ? "e" : "E-") + std::to_string(rng() % 330);
    texts.push_back(t);
  }
  for (int i = 0; i < 300; ++i) {
    // Every finite positive double but the largest, one in eight subnormal.
    const std::uint64_t b = rng() % (i % 8 == 0 ? std::uint64_t{1} << 52 : 0x7fefffffffffffffu);
    const std::string exact = midpoint_text(b);
    const std::size_t e = exact.find('e');
    const int point = std::stoi(exact.substr(e + 1));
    for (std::size_t n : {17u, 18u, 19u}) {
      if (n >= e) continue;
      std::string cut = exact.substr(0, n);
      const std::string tail = "e" + std::to_string(point + static_cast<int>(e - n));
      texts.push_back(cut + tail);
      std::size_t k = n - 1; // one unit up in the last digit
      for (; k > 0 && cut[k] == '9'; --k) cut[k] = '0';
      if (cut[k] != '9') {
        ++cut[k];
        texts.push_back(cut + tail);
      }
    }
    texts.push_back(exact);
  }
  for (const std::string& text : texts) {
    std::istringstream stream(text);
    double want = 0;
    stream >> want;
    const Padded in(text);
    double got = 7;
    std::size_t consumed = 0;
    const bool ok = general(in.data(), got, consumed);
    ASSERT_EQ(ok, !stream.fail()) << "general(\"" << text << "\")";
    if (!ok) continue;
    ASSERT_EQ(bits(got), bits(want)) << "general(\"" << text << "\") = " << std::hexfloat << got
                                     << ", >> gives " << want;
    if (parse_short_decimal(in.data(), got) != nullptr) {
      ASSERT_EQ(bits(got), bits(want))
          << "parse_short_decimal(\"" << text << "\") = " << std::hexfloat << got << ", >> gives " << want;
    }
  }
}

} // namespace
} // namespace td
