#include "input/token_index.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "common/little_endian.h"
#include "input/wide_values.h"
#include "text/byte_source.h"

namespace td {
namespace {

// The byte code reads words in memory order, first byte lowest, on every
// processor.
TEST(TokenIndex, WordsLoadFirstByteLowest) {
  const char bytes[] = "\x01\x02\x03\x04\x05\x06\x07\x80";
  EXPECT_EQ(load_le64(bytes), 0x8007060504030201u);
}

struct Indexed {
  std::vector<std::uint32_t> starts;
  bool exponents = false;
  bool operator==(const Indexed&) const = default;
};

void PrintTo(const Indexed& x, std::ostream* os) {
  *os << x.starts.size() << " tokens" << (x.exponents ? " with exponents" : "") << " at";
  for (const std::uint32_t s : x.starts) *os << ' ' << s;
}

Indexed index_with(ReaderBuild build, const std::string& text, bool ends_data) {
  static const auto ix = std::make_unique<TokenIndex>();
  std::string padded = text + std::string(kSourcePadding, '\0');
  reader_kernels(build).index_tokens(padded.data(), text.size(), ends_data, *ix);
  return {std::vector<std::uint32_t>(ix->start, ix->start + ix->count), ix->exponents};
}

// Every byte value at every place of three blocks, in a text of numbers of
// every shape: each build indexes it as the plain one does (their byte
// tests and the carries between blocks agree), and the plain one indexes
// the clean text whole.
TEST(TokenIndex, EveryByteAtEveryPlaceIndexedAlikeByEveryBuild) {
  std::string clean;
  while (clean.size() < 192) clean += "1 -2.5 3e1 .5 +7 10.25E-2\t-.5 0\n";
  clean.resize(192);
  clean.back() = ' ';
  const Indexed whole = index_with(ReaderBuild::portable, clean, true);
  EXPECT_EQ(whole.starts.size(), 48u);
  EXPECT_TRUE(whole.exponents);
  constexpr ReaderBuild kWider[] = {ReaderBuild::simd128, ReaderBuild::avx2, ReaderBuild::avx512};
  for (int byte = 0; byte < 256; ++byte) {
    for (std::size_t at = 0; at < clean.size(); ++at) {
      std::string text = clean;
      text[at] = static_cast<char>(byte);
      for (const bool ends_data : {true, false}) {
        const Indexed plain = index_with(ReaderBuild::portable, text, ends_data);
        for (const ReaderBuild build : kWider) {
          if (reader_build(build) != build) continue;
          ASSERT_EQ(index_with(build, text, ends_data), plain)
              << "byte " << byte << " at " << at << ", build " << static_cast<int>(build);
        }
      }
    }
  }
}

} // namespace
} // namespace td
