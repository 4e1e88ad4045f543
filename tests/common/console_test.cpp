// Names and words in messages: bytes a terminal cannot show are escaped,
// long names keep their start and end, and nothing is cut inside a UTF-8
// sequence or an escape.
#include <gtest/gtest.h>

#include "common/console.h"

namespace td {
namespace {

TEST(Console, ShownNames) {
  const std::string long_name = std::string(150, 'a') + std::string(150, 'z');
  const struct {
    std::string name;
    std::size_t max;
    std::string shown;
  } cases[] = {
      {"R_Tmax_GT30.0_count_results.csv", 200, "R_Tmax_GT30.0_count_results.csv"},
      {"abcdefghi", 9, "abcdefghi"},
      {"abcdefghij", 9, "abc...hij"},
      {long_name, 200, std::string(98, 'a') + "..." + std::string(99, 'z')},
      // Five two-byte characters in 8 bytes: whole characters on both sides.
      {"\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9", 8, "\xc3\xa9...\xc3\xa9"},
      {"\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9", 9, "\xc3\xa9...\xc3\xa9"},
      // Escapes count as what they print, and are kept whole.
      {"\x1b\x1b\x1b\x1b\x1b", 12, "\\x1b...\\x1b"},
      {std::string(300, '\x07'), 200,
       [] {
         std::string head, tail;
         for (int i = 0; i < 24; ++i) head += "\\x07";
         for (int i = 0; i < 24; ++i) tail += "\\x07";
         return head + "..." + tail;
       }()},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shown_name(c.name, c.max), c.shown) << c.name << " " << c.max;
    EXPECT_LE(shown_name(c.name, c.max).size(), c.max);
  }
}

TEST(Console, EscapedText) {
  const struct {
    std::string text;
    std::string shown;
  } cases[] = {
      {"data.txt", "data.txt"},
      {"donn\xc3\xa9"
       "es/\xe2\x82\xac.txt",
       "donn\xc3\xa9"
       "es/\xe2\x82\xac.txt"},                          // UTF-8 stays
      {"a\x1b[2Jb\r\n\t", "a\\x1b[2Jb\\x0d\\x0a\\x09"}, // control bytes
      {std::string("R\0X\x7f", 4), "R\\x00X\\x7f"},
      {"\xef\xbb\xbf"
       "data.txt",
       "\\xef\\xbb\\xbf"
       "data.txt"}, // the invisible byte order mark
      {"\xc2\x9b"
       "2J \xe2\x80\xae"
       "abc",
       "\\xc2\\x9b2J \\xe2\\x80\\xaeabc"},              // C1 CSI, a direction override
      {"\xff\xc3(\xe9t\xe9", "\\xff\\xc3(\\xe9t\\xe9"}, // not UTF-8 (Latin-1)
      {"\xc0\xaf \xed\xa0\x80 \xf4\x90\x80\x80",        // overlong, surrogate, beyond U+10FFFF
       "\\xc0\\xaf \\xed\\xa0\\x80 \\xf4\\x90\\x80\\x80"},
      {"\xc3", "\\xc3"}, // cut short
  };
  for (const auto& c : cases) EXPECT_EQ(escaped_text(c.text), c.shown) << c.shown;
  // A word is cut after whole characters and escapes.
  EXPECT_EQ(shown_word(std::string(20, 'x') + "\x01\x02", 25), std::string(20, 'x') + "\\x01");
  EXPECT_EQ(shown_word("ab\xc3\xa9", 3), "ab");
}

} // namespace
} // namespace td
