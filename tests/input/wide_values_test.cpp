/*
 * Checks the reading of four short decimal tokens side by side, in each wider reader build that
 * this processor runs. wide_builds gathers each such build's four_values function, and both tests
 * skip when it finds none. A fixed table checks exact results, including that a token of eight or
 * more bytes makes the whole call return false. Random tokens of up to seven bytes are then
 * checked bit for bit against parse_short_decimal, one token at a time.
 */
#include "input/wide_values.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "input/token_index.h"
#include "text/decimal.h"

namespace td {
namespace {

// Comparing bit patterns tells -0.0 from 0.0, which EXPECT_EQ on doubles treats as equal.
std::uint64_t bits(double v) { return std::bit_cast<std::uint64_t>(v); }

// The side-by-side readings of the builds this processor runs, with names.
std::vector<std::pair<FourValues, const char*>> wide_builds() {
  static constexpr std::pair<ReaderBuild, const char*> kWide[] = {
      {ReaderBuild::avx512, "AVX-512"}, {ReaderBuild::avx2, "AVX2"}, {ReaderBuild::simd128, "NEON"}};
  std::vector<std::pair<FourValues, const char*>> out;
  for (const auto& [build, name] : kWide) {
    const FourValues f = reader_kernels(build).four_values;
    // A build is kept only if reader_build reports it runs as asked and it has a side-by-side
    // reader.
    if (reader_build(build) == build && f != nullptr) out.emplace_back(f, name);
  }
  return out;
}

TEST(WideValues, FourShortTokensSideBySide) {
  if (wide_builds().empty()) GTEST_SKIP() << "skipped: this processor has no side-by-side values";
  struct Case {
    const char* tokens[4]; // each followed by padding, as in the reader's buffer
    bool read;
    double values[4];
  };
  const Case cases[] = {
      {{"-12.5 ", "0.98\n", "100\t", "+.5 "}, true, {-12.5, 0.98, 100.0, 0.5}},
      {{"5. ", "-0 ", "-.5 ", "1234567 "}, true, {5.0, -0.0, -0.5, 1234567.0}},
      {{"0.00001 ", "-1.2345 ", "+123456 ", "99.9999 "}, // 7 bytes each
       true,
       {0x1.4f8b588e368f1p-17, -0x1.3c083126e978dp+0, 123456.0, 0x1.8fffe5c91d14ep+6}},
      {{"7 8", "0.1 0.2", "-3.5 -4", "2. 3."}, true, {7.0, 0.1, -3.5, 2.0}}, // only the first token
      {{"-123.456 ", "1 ", "1 ", "1 "}, false, {}},                          // 8 bytes
      {{"1 ", "12345678 ", "1 ", "1 "}, false, {}},
      {{"1 ", "1 ", "1 ", "+1234567 "}, false, {}},
  };
  for (const Case& c : cases) {
    std::string padded[4];
    const char* tokens[4];
    for (int i = 0; i < 4; ++i) {
      padded[i] = std::string(c.tokens[i]) + std::string(16, '\0');
      tokens[i] = padded[i].c_str();
    }
    for (const auto& [four_values, name] : wide_builds()) {
      SCOPED_TRACE(std::string(name) + ": " + c.tokens[0] + "|" + c.tokens[1] + "|" + c.tokens[2] + "|" +
                   c.tokens[3]);
      double got[4] = {7, 7, 7, 7};
      ASSERT_EQ(four_values(tokens, got), c.read);
      // When the call refuses the four tokens, nothing written to got is checked.
      if (!c.read) continue;
      for (int i = 0; i < 4; ++i)
        EXPECT_EQ(bits(got[i]), bits(c.values[i])) << i << ": " << std::hexfloat << got[i];
    }
  }
}

// Random tokens of every short shape against the one-at-a-time reading.
TEST(WideValues, AgreeWithTheShortSpellingReader) {
  if (wide_builds().empty()) GTEST_SKIP() << "skipped: this processor has no side-by-side values";
  std::mt19937_64 rng(20261210);
  const auto token = [&rng] {
    std::string t;
    if (rng() % 3 == 0) t += "+-"[rng() % 2];
    // A sign takes one of the seven bytes; for example, "+" leaves a length of 1 to 6, so no token
    // reaches the eight bytes the table shows refused.
    const auto len = static_cast<std::size_t>(1 + rng() % (7 - t.size()));
    // A point at len or len + 1 lies past the last byte, so that token has none; a one-byte token
    // never gets one, so "." alone is never made.
    const auto point = static_cast<std::size_t>(rng() % (len + 2)); // len or more: none
    for (std::size_t i = 0; i < len; ++i)
      t += i == point && len > 1 ? '.' : static_cast<char>('0' + rng() % 10);
    return t + " \t\n"[rng() % 3];
  };
  for (int round = 0; round < 200000; ++round) {
    std::string padded[4];
    const char* tokens[4];
    for (int i = 0; i < 4; ++i) {
      padded[i] = token() + std::string(16, '\0');
      tokens[i] = padded[i].c_str();
    }
    for (const auto& [four_values, name] : wide_builds()) {
      double got[4];
      // Every random token is a short spelling, so each build must accept all four at once.
      ASSERT_TRUE(four_values(tokens, got))
          << name << ": " << tokens[0] << "|" << tokens[1] << "|" << tokens[2] << "|" << tokens[3];
      for (int i = 0; i < 4; ++i) {
        double want = 0;
        // A null return from parse_short_decimal means it could not read the token.
        ASSERT_NE(parse_short_decimal(tokens[i], want), nullptr) << tokens[i];
        ASSERT_EQ(bits(got[i]), bits(want))
            << name << ": \"" << tokens[i] << "\": " << std::hexfloat << got[i] << " against " << want;
      }
    }
  }
}

} // namespace
} // namespace td
