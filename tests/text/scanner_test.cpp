/*
 * Tests the scanner's extraction of ints, doubles and words against fixed cases, against
 * std::istringstream on random streams (via stream_model), and on file, pipe and failing sources.
 * Each test opens a Scanner on memory with a chunk size and lookahead from kSettings, or on a file
 * or descriptor. It then calls scan_int, scan_double, scan_word or scanner_number_word and checks
 * the status, the value, how many bytes were consumed and what a peek sees next. Doubles are
 * compared as bit patterns, so a wrong sign of zero or a one-ulp rounding difference fails.
 */
#include "text/scanner.h"

#include "support/console.h"
#include "support/stream_model.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <vector>

namespace td {
namespace {

using namespace std::string_view_literals;

using stream_model::Kind;

// How a memory source is fed: chunk and lookahead are passed to scanner_open_memory as the read
// chunk size and the lookahead, and together they decide which path a token is read by.
struct Setting {
  std::size_t chunk;
  std::size_t lookahead;
};

// Whole-buffer reads (with the default lookahead short texts take the
// general path; with lookahead 1 every token followed by white space takes
// the inline one); then pieces small enough that every token is cut by
// refills, and lookaheads small enough that tokens take the streaming path.
constexpr Setting kSettings[] = {
    {kSourceBytes, kScanLookahead}, {kSourceBytes, 1}, {1, 1}, {2, 3}, {3, 8}, {7, 2}, {1000, 100},
};

// Labels a setting in SCOPED_TRACE output, so a failure shows the chunk and lookahead it ran with.
std::string describe(const Setting& st) {
  return "read_chunk=" + std::to_string(st.chunk) + " lookahead=" + std::to_string(st.lookahead);
}

// Makes a text printable for trace messages: a backslash is doubled, printable ASCII is kept, and
// every other byte becomes \xNN, so NULs and 0xff stay visible. Only the first limit bytes are
// shown, followed by the full length; a 5000-byte text prints 4000 bytes and then "...(5000
// bytes)".
std::string escaped(std::string_view text, std::size_t limit = 4000) {
  std::string out;
  for (const char c : text.substr(0, limit)) {
    // Unsigned, so bytes above 0x7f fall outside the printable range and print as two hex digits
    // instead of a negative number.
    const auto u = static_cast<unsigned char>(c);
    if (c == '\\') {
      out += "\\\\";
    } else if (u >= 0x20 && u < 0x7f) {
      out += c;
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", u);
      out += hex;
    }
  }
  if (text.size() > limit) out += "...(" + std::to_string(text.size()) + " bytes)";
  return out;
}

// Bytes of a memory source consumed so far.
std::size_t consumed(const Scanner& s) { return s.src.mem_pos - (s.src.end - s.src.pos); }

// Comparing the bits rather than the values makes -0.0 differ from 0.0 and lets no rounding
// difference pass.
std::uint64_t bits(double d) { return std::bit_cast<std::uint64_t>(d); }

// ---------------------------------------------------------------------------
// One extraction from the start of a text: status, value and what is left.

struct Case {
  std::string_view text;
  // Picks the call: scan_int, scan_double or scan_word.
  Kind kind;
  // The expected status; value, rest and word are checked only when both this and the actual
  // status are ok.
  ScanStatus status;
  double number = 0;       // ok int or double (ints are exact here)
  std::string_view rest{}; // left after an ok extraction
  std::string_view word{}; // an ok word
};

constexpr ScanStatus ok = ScanStatus::ok;
// not_number covers both a word that is no number and a number too large for its kind;
// s.out_of_range tells them apart.
constexpr ScanStatus bad = ScanStatus::not_number;
// end means only white space, or nothing, was left before a token.
constexpr ScanStatus none = ScanStatus::end;

// Each row runs under every setting, with and without a peek first. A number stops where the
// grammar stops: "0x1p3" as a double takes "0" and leaves "x1p3", and "1e5.5" takes 1e5 and leaves
// ".5". Overflow fails, while underflow gives a subnormal or a zero that keeps its sign.
const Case kSingleCases[] = {
    // Common shapes and where they stop.
    {"12.3", Kind::double_, ok, 12.3, ""},
    {"-0.5\n", Kind::double_, ok, -0.5, "\n"},
    {"+7. ", Kind::double_, ok, 7.0, " "},
    {"123456789012.345 ", Kind::double_, ok, 123456789012.345, " "},
    {"1234567890123.456 ", Kind::double_, ok, 1234567890123.456, " "},
    {"9007199254740993 ", Kind::double_, ok, 9007199254740992.0, " "},
    {"-4.25 7", Kind::double_, ok, -4.25, " 7"},
    {"  -12.5e1x", Kind::double_, ok, -125.0, "x"},
    {"\r\n\t\v\f 0\r\n", Kind::double_, ok, 0.0, "\r\n"},
    {"-0", Kind::double_, ok, -0.0, ""},
    {"-0.000", Kind::double_, ok, -0.0, ""},
    {".5", Kind::double_, ok, 0.5, ""},
    {"-.5", Kind::double_, ok, -0.5, ""},
    {"+.5", Kind::double_, ok, 0.5, ""},
    {"5.", Kind::double_, ok, 5.0, ""},
    {"5.;", Kind::double_, ok, 5.0, ";"},
    {"1E-2", Kind::double_, ok, 0.01, ""},
    {"1.e5", Kind::double_, ok, 1e5, ""},
    {"00012.50", Kind::double_, ok, 12.5, ""},
    {"9e14e", Kind::double_, ok, 9e14, "e"},
    {"1e5.5", Kind::double_, ok, 1e5, ".5"},
    {"1.2.3", Kind::double_, ok, 1.2, ".3"},
    {"3-4", Kind::double_, ok, 3.0, "-4"},
    {"0x1p3", Kind::double_, ok, 0.0, "x1p3"},
    {"1234567.1234567", Kind::double_, ok, 1234567.1234567, ""},
    {"12345678.87654321", Kind::double_, ok, 12345678.87654321, ""},
    {"9007199254740993", Kind::double_, ok, 9007199254740992.0, ""}, // 2^53 + 1 rounds to even
    {"123456789012345678901234567890", Kind::double_, ok, 123456789012345678901234567890.0, ""},
    {"0.1000000000000000055511151231257827021181583404541015625", Kind::double_, ok, 0.1, ""},
    {"1.5e22", Kind::double_, ok, 1.5e22, ""},
    {"1e23", Kind::double_, ok, 1e23, ""},
    {"0e99999999999999", Kind::double_, ok, 0.0, ""},
    {"1\0"sv, Kind::double_, ok, 1.0, "\0"sv},
    // Range: overflow fails, underflow rounds (to a signed zero if need be).
    {"1.7976931348623158e308", Kind::double_, ok, DBL_MAX, ""},
    {"1.7976931348623159e308", Kind::double_, bad},
    {"1e400", Kind::double_, bad},
    {"-1e400", Kind::double_, bad},
    {"1e99999999999999999999", Kind::double_, bad},
    {"1e-400", Kind::double_, ok, 0.0, ""},
    {"-1e-400", Kind::double_, ok, -0.0, ""},
    {"1e-99999999999999999999", Kind::double_, ok, 0.0, ""},
    {"4.9e-324", Kind::double_, ok, 0x1p-1074, ""},
    {"2.4703282292062327e-324", Kind::double_, ok, 0.0, ""},
    {"-2.4703282292062328e-324", Kind::double_, ok, -0x1p-1074, ""},
    {"2.2250738585072011e-308", Kind::double_, ok, 0x0.fffffffffffffp-1022, ""},
    // Not numbers.
    {"inf", Kind::double_, bad},
    {"nan", Kind::double_, bad},
    {"infinity", Kind::double_, bad},
    {".", Kind::double_, bad},
    {"-", Kind::double_, bad},
    {"+", Kind::double_, bad},
    {"+-4", Kind::double_, bad},
    {"1e", Kind::double_, bad},
    {"1e+", Kind::double_, bad},
    {"1E-x", Kind::double_, bad},
    {"e5", Kind::double_, bad},
    {".e5", Kind::double_, bad},
    {"\0"sv, Kind::double_, bad},
    {"", Kind::double_, none},
    {" \t\n\v\f\r", Kind::double_, none},

    {"12.5", Kind::int_, ok, 12, ".5"},
    {"-7 ", Kind::int_, ok, -7, " "},
    {"999999999\t", Kind::int_, ok, 999999999, "\t"},
    {"-2147483648 ", Kind::int_, ok, -2147483648.0, " "},
    {"2147483648 ", Kind::int_, bad},
    {" -7\n", Kind::int_, ok, -7, "\n"},
    {"+7", Kind::int_, ok, 7, ""},
    {"-0", Kind::int_, ok, 0, ""},
    {"0x10", Kind::int_, ok, 0, "x10"},
    {"1e5", Kind::int_, ok, 1, "e5"},
    {"1234567", Kind::int_, ok, 1234567, ""},
    {"12345678", Kind::int_, ok, 12345678, ""},
    {"2147483647", Kind::int_, ok, 2147483647, ""},
    {"-2147483648", Kind::int_, ok, -2147483648.0, ""},
    {"00000000000000000002147483647x", Kind::int_, ok, 2147483647, "x"},
    {"2147483648", Kind::int_, bad},
    {"-2147483649", Kind::int_, bad},
    {"99999999999999999999999", Kind::int_, bad},
    {"+-4", Kind::int_, bad},
    {"-", Kind::int_, bad},
    {".5", Kind::int_, bad},
    {"abc", Kind::int_, bad},
    {"", Kind::int_, none},
    {"\r\n", Kind::int_, none},

    {"abc def", Kind::word, ok, 0, " def", "abc"},
    {"\n\t x\0\xff-y\r\nz"sv, Kind::word, ok, 0, "\r\nz", "x\0\xff-y"sv},
    {"12.5", Kind::word, ok, 0, "", "12.5"},
    {"   ", Kind::word, none},
};

// Opens the text and optionally peeks, which fills the buffer without consuming anything. It then
// extracts by kind and checks the status and the value. It checks the unread rest through
// consumed(), and checks that a peek now sees the rest's first byte, or -1 when nothing is left.
void check_case(const Case& c, const Setting& st, bool peek_first) {
  SCOPED_TRACE(describe(st) + (peek_first ? " after a peek" : "") + " text \"" + escaped(c.text) + "\"");
  Scanner s;
  scanner_open_memory(s, c.text, st.chunk, st.lookahead);
  if (peek_first) {
    // Peek gives the byte as 0..255 and -1 only at the end; the cast keeps a leading 0xff byte
    // from being expected as -1.
    EXPECT_EQ(scanner_peek(s), c.text.empty() ? -1 : static_cast<unsigned char>(c.text[0]));
  }
  ScanStatus got = ScanStatus::io_error;
  if (c.kind == Kind::int_) {
    std::int32_t v = 0;
    got = scan_int(s, v);
    if (got == ok && c.status == ok) {
      EXPECT_EQ(v, static_cast<std::int32_t>(c.number));
    }
  } else if (c.kind == Kind::double_) {
    // Starts at 7 so that a scan reporting ok without writing cannot match an expected 0.
    double v = 7;
    got = scan_double(s, v);
    if (got == ok && c.status == ok) {
      EXPECT_EQ(bits(v), bits(c.number)) << std::hexfloat << v;
    }
  } else {
    std::string word;
    got = scan_word(s, word);
    if (got == ok && c.status == ok) {
      EXPECT_EQ(word, c.word);
    }
  }
  EXPECT_EQ(got, c.status);
  if (got == ok && c.status == ok) {
    // consumed(s) counts the bytes taken from the memory source, so the text after it must equal
    // the expected rest.
    EXPECT_EQ(c.text.substr(consumed(s)), c.rest);
    EXPECT_EQ(scanner_peek(s), c.rest.empty() ? -1 : static_cast<unsigned char>(c.rest[0]));
  }
  scanner_close(s);
}

// A peek first fills the buffer, so that the inline path can take the token;
// without it the first extraction does the filling itself.
TEST(Scanner, SingleExtractionsStopWhereFormattedInputStops) {
  // Every case under every setting, once with the buffer filled by a peek and once with the
  // extraction doing the filling.
  for (const Setting& st : kSettings) {
    for (const Case& c : kSingleCases) {
      check_case(c, st, false);
      check_case(c, st, true);
    }
  }
}

TEST(Scanner, SuccessAtTheEndLeavesNothingAndFailureNamesTheWord) {
  Scanner s;
  scanner_open_memory(s, "12\n");
  std::int32_t i = 0;
  double d = 0;
  // The int stops before the newline. A double then finds only white space and reports end; the -1
  // peek shows the white space was consumed, and further scans stay at end.
  ASSERT_EQ(scan_int(s, i), ok);
  EXPECT_EQ(scanner_peek(s), '\n');
  EXPECT_EQ(scan_double(s, d), none);
  EXPECT_EQ(scanner_peek(s), -1);
  EXPECT_EQ(scan_int(s, i), none);

  // long_word is longer than the saved bad token, so s.bad must hold only its first kBadTokenMax
  // bytes, still NUL-terminated.
  const std::string long_word = "1e+" + std::string(100, 'q') + " next";
  for (const auto& [text, want] : {std::pair<std::string, std::string>{"  +-4 5", "+-4"},
                                   {"1.5 1ex", "1ex"},
                                   {long_word, long_word.substr(0, Scanner::kBadTokenMax)}}) {
    for (const Setting& st : kSettings) {
      SCOPED_TRACE(describe(st) + " text \"" + escaped(text) + "\"");
      // The same Scanner is reopened for every text and setting and closed once after the loop.
      scanner_open_memory(s, text, st.chunk, st.lookahead);
      ScanStatus got;
      // Skips the numbers that read ok (the "1.5" in the second text) up to the first failure.
      // s.bad must then hold the whole offending word up to white space: "1ex", not only the "1e"
      // the grammar looked at.
      while ((got = scan_double(s, d)) == ok) {
      }
      ASSERT_EQ(got, bad);
      EXPECT_EQ(std::string(s.bad, s.bad_len), want);
      EXPECT_EQ(s.bad[s.bad_len], '\0');
    }
  }
  scanner_close(s);
}

// A number that the grammar takes but that is too large for its kind is
// told apart from a word that is no number, in place and streamed.
TEST(Scanner, NumbersTooLargeForTheirKindAreOutOfRange) {
  // out_of_range is expected only when the text fits the number grammar but its value does not fit
  // the kind. For example, 5000 nines overflow a double, and "+" followed by 5000 sevens overflows
  // an int even though the scan stops at the x. "nan", "1e" and "-.e1" are not numbers at all.
  const struct {
    std::string text;
    Kind kind;
    bool out_of_range;
  } cases[] = {
      {"1e400", Kind::double_, true},
      {"-1e400 x", Kind::double_, true},
      {std::string(5000, '9'), Kind::double_, true},
      {"1e", Kind::double_, false},
      {"-.e1", Kind::double_, false},
      {"nan", Kind::double_, false},
      {"2147483648", Kind::int_, true},
      {"-2147483649", Kind::int_, true},
      {"+" + std::string(5000, '7') + "x", Kind::int_, true},
      {"+-4", Kind::int_, false},
      {"-", Kind::int_, false},
      {"x1", Kind::int_, false},
  };
  for (const auto& c : cases) {
    for (const Setting& st : kSettings) {
      SCOPED_TRACE(describe(st) + " text \"" + escaped(c.text.substr(0, 20)) + "\"");
      Scanner s;
      scanner_open_memory(s, c.text, st.chunk, st.lookahead);
      std::int32_t i = 0;
      double d = 0;
      // Both causes give not_number; only the flag separates them.
      EXPECT_EQ(c.kind == Kind::int_ ? scan_int(s, i) : scan_double(s, d), bad);
      EXPECT_EQ(s.out_of_range, c.out_of_range);
      scanner_close(s);
    }
  }
}

// Tokens far longer than the lookahead, and longer than the whole buffer,
// are streamed: the values are still exact.
TEST(Scanner, TokensLongerThanTheBuffer) {
  // Three buffers of zeros, so every one of these tokens spans several refills.
  const std::size_t n = 3 * kSourceBytes;
  const std::string zeros(n, '0');
  struct Long {
    std::string text;
    Kind kind;
    double number;
  };
  // Traced values: "1" followed by n zeros is 10^n, and e-n brings it back to 1.0. "-0." followed
  // by n zeros and "15" is -15×10^-(n+2), and e(n+1) turns it into -1.5. HUGE_VAL marks rows whose
  // scan must fail; every other row is followed by " 2".
  const Long longs[] = {
      {"1" + zeros + "e-" + std::to_string(n) + " 2", Kind::double_, 1.0},
      {"-0." + zeros + "15e" + std::to_string(n + 1) + " 2", Kind::double_, -1.5},
      {"0." + zeros + "1 2", Kind::double_, 0.0},    // underflows
      {"1" + zeros + " 2", Kind::double_, HUGE_VAL}, // overflows: fails
      {"1" + zeros + "e-99999999999 2", Kind::double_, 0.0},
      {"0.1" + zeros + "1 2", Kind::double_, 0.1}, // just above 0.1: still 0.1
      {"-" + zeros + "7 2", Kind::int_, -7},
      {"1" + zeros + " 2", Kind::int_, HUGE_VAL},
  };
  // Two settings only: whole-buffer chunks with the default lookahead, and 4096-byte chunks with
  // lookahead 512.
  for (const Setting& st : {Setting{kSourceBytes, kScanLookahead}, Setting{4096, 512}}) {
    for (const Long& c : longs) {
      SCOPED_TRACE(describe(st) + " text \"" + escaped(c.text, 40) + "\"");
      Scanner s;
      scanner_open_memory(s, c.text, st.chunk, st.lookahead);
      const bool fails = c.number == HUGE_VAL;
      if (c.kind == Kind::int_) {
        std::int32_t v = 0;
        ASSERT_EQ(scan_int(s, v), fails ? bad : ok);
        if (!fails) {
          EXPECT_EQ(v, static_cast<std::int32_t>(c.number));
        }
      } else {
        double v = 0;
        ASSERT_EQ(scan_double(s, v), fails ? bad : ok);
        if (!fails) {
          EXPECT_EQ(bits(v), bits(c.number)) << std::hexfloat << v;
        }
      }
      // The scan must stop right before " 2", so the next int reads exactly 2.
      if (!fails) {
        std::int32_t next = 0;
        EXPECT_EQ(scan_int(s, next), ok);
        EXPECT_EQ(next, 2);
      }
      scanner_close(s);
    }
  }
  // A word is kept whole, however long.
  const std::string word(2 * kSourceBytes + 3, 'w');
  Scanner s;
  const std::string text = " " + word + " x";
  // The word is more than twice kSourceBytes, yet it must come back in one piece across the
  // refills.
  scanner_open_memory(s, text, 100000, 64);
  std::string got;
  ASSERT_EQ(scan_word(s, got), ok);
  EXPECT_EQ(got, word);
  scanner_close(s);
}

// A word is kept up to the length asked for; the rest of it stays unread.
TEST(Scanner, WordsUpToALength) {
  // With a max, scan_word returns too_long once max bytes are taken, and the rest of that word
  // becomes the next token: "abcd" with max 3 gives "abc" and then "d". A word of exactly max
  // bytes, such as "abc", is ok.
  const struct {
    std::string text;
    std::size_t max;
    ScanStatus status;
    std::string word;
    std::string rest; // what the next scan_word gives
  } cases[] = {
      {" abc def", 3, ok, "abc", "def"},
      {"abcd ef", 3, ScanStatus::too_long, "abc", "d"},
      {"abc", 3, ok, "abc", ""},
      {std::string(3 * kSourceBytes, 'z') + "!", 2 * kSourceBytes, ScanStatus::too_long,
       std::string(2 * kSourceBytes, 'z'), std::string(kSourceBytes, 'z') + "!"},
  };
  for (const auto& c : cases) {
    for (const Setting& st : kSettings) {
      SCOPED_TRACE(describe(st) + " text \"" + escaped(c.text, 40) + "\"");
      Scanner s;
      scanner_open_memory(s, c.text, st.chunk, st.lookahead);
      std::string word;
      ASSERT_EQ(scan_word(s, word, c.max), c.status);
      EXPECT_EQ(word, c.word);
      std::string rest;
      (void)scan_word(s, rest);
      EXPECT_EQ(rest, c.rest);
      scanner_close(s);
    }
  }
}

// After a number, the word it stands in where the word goes on; the rest is
// still the next token.
TEST(Scanner, TheWordANumberStandsIn) {
  // scanner_number_word gives the number just read plus the rest of its word up to white space,
  // cut to the given length, and sets n to the number's own length. For example, "-1e3abc" read as
  // a double gives the word "-1e3abc" and n = 4, and the next scan_word still gets "abc". The long
  // rows expect 40 bytes for both.
  const struct {
    std::string text;
    Kind kind;
    std::string word; // empty: the number ends at white space or the end
    std::size_t number_len;
    std::string next; // the next word
  } cases[] = {
      {"12,5 x", Kind::double_, "12,5", 2, ",5"},
      {"2.5 GT", Kind::int_, "2.5", 1, ".5"},
      {"+2O", Kind::double_, "+2O", 2, "O"},
      {"-1e3abc def", Kind::double_, "-1e3abc", 4, "abc"},
      {"12 5", Kind::double_, "", 0, "5"},
      {"12", Kind::int_, "", 0, ""},
      {"1" + std::string(100, '0') + ",5", Kind::double_, "1" + std::string(39, '0'), 40, ",5"},
      {"7" + std::string(100, 'x'), Kind::int_, "7" + std::string(39, 'x'), 1, std::string(100, 'x')},
  };
  for (const auto& c : cases) {
    for (const Setting& st : kSettings) {
      SCOPED_TRACE(describe(st) + " text \"" + escaped(c.text, 40) + "\"");
      Scanner s;
      scanner_open_memory(s, c.text, st.chunk, st.lookahead);
      if (c.kind == Kind::int_) {
        std::int32_t v = 0;
        ASSERT_EQ(scan_int(s, v), ok);
      } else {
        double v = 0;
        ASSERT_EQ(scan_double(s, v), ok);
      }
      // Starts at 99 so that a call leaving n unset fails the check.
      std::size_t n = 99;
      EXPECT_EQ(scanner_number_word(s, Scanner::kBadTokenMax, n), c.word);
      EXPECT_EQ(n, c.number_len);
      std::string next;
      (void)scan_word(s, next);
      EXPECT_EQ(next, c.next);
      scanner_close(s);
    }
  }
}

// ---------------------------------------------------------------------------
// Differential test: random token streams read by formatted extraction from
// std::istringstream and by the scanner must agree on every extraction.

struct Gen {
  // All draws come from this one generator, so a seed reproduces a whole text and its plan.
  std::mt19937_64 rng;

  // Result is in [0, n); n must not be 0.
  std::uint64_t below(std::uint64_t n) { return rng() % n; }
  std::size_t size_below(std::size_t n) { return static_cast<std::size_t>(below(n)); }
  bool chance(unsigned percent) { return below(100) < percent; }
  char digit() { return static_cast<char>('0' + below(10)); }
  std::string digits(std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += digit();
    return out;
  }
  std::string sign() {
    // Gives "-" with 30% chance, "+" with 10% and nothing otherwise.
    const auto r = below(10);
    return r < 3 ? "-" : r == 3 ? "+" : "";
  }

  // The exact decimal expansion of the midpoint between a random double and
  // its successor, exactly, truncated (just below) or with a far nonzero
  // digit (just above): the hardest cases for correct rounding.
  std::string midpoint() {
    // Takes a double from a random bit pattern and its successor from nextafter toward HUGE_VAL.
    // Their sum is halved in long double and printed with 780 digits after the point.
    const double d = std::bit_cast<double>(1 + below(0x7FEFFFFFFFFFFFFEu));
    const long double mid = (static_cast<long double>(d) + std::nextafter(d, HUGE_VAL)) / 2;
    char text[1200];
    std::snprintf(text, sizeof text, "%.780Le", mid);
    std::string t = text;
    const std::size_t e = t.find('e');
    std::string mant = t.substr(0, e);
    const std::string exp = t.substr(e);
    while (mant.back() == '0') mant.pop_back();
    switch (below(3)) {
    case 0: break;
    // Cuts at a random point but keeps at least 3 characters, such as "1.2", which leaves a value
    // just below the midpoint.
    case 1: mant.resize(std::min(mant.size(), static_cast<std::size_t>(3 + below(mant.size())))); break;
    // 40 to 139 zeros followed by a 1 puts the value just above the midpoint.
    default: mant += std::string(static_cast<std::size_t>(40 + below(100)), '0') + "1"; break;
    }
    return mant + exp;
  }

  std::string exponent() {
    std::string e = chance(50) ? "e" : "E";
    e += sign();
    // Case 0 leaves a bare "e" or "e-" that the grammar rejects. Cases 2 and 3 give exponents
    // 290..329 and 300..329, around the edge of the double range. The default case draws up to 25
    // digits, which mostly overflows or underflows.
    switch (below(6)) {
    case 0: return e; // incomplete
    case 1: return e + digits(1 + size_below(3));
    case 2: return e + std::to_string(290 + below(40));
    case 3: return e + std::to_string(300 + below(30));
    case 4: return e + "0000" + digits(2);
    default: return e + digits(1 + size_below(25));
    }
  }

  // Sets kind to the extraction the token is meant for. Out of 1000 draws, 420 give short signed
  // decimals, 140 ints, 140 long mantissas, 60 fixed edge forms with a random kind, 20 midpoints,
  // 3 tokens of over 800 digits and 7 zero-heavy small values. The remaining 210 give junk words.
  std::string token(Kind& kind) {
    static constexpr std::string_view kForms[] = {
        ".5",
        "5.",
        "-.5",
        "+.5",
        "1e",
        "1e+",
        "1E-",
        ".",
        "-",
        "+",
        "+-4",
        "-+4",
        "0x1p3",
        "inf",
        "-inf",
        "nan",
        "infinity",
        "NaN",
        "9e14e",
        "1.2.3",
        "e5",
        ".e5",
        "-e5",
        "1e400",
        "1e-400",
        "-1e-400",
        "4.9e-324",
        "2.4703282292062327e-324",
        "2.4703282292062328e-324",
        "1.7976931348623159e308",
        "1.7976931348623158e308",
        "2147483647",
        "2147483648",
        "-2147483648",
        "-2147483649",
        "00012.50",
        "-0",
        "0",
        "1e5.5",
        "12.5",
        "3-4",
        "007",
        "0.0000000000000000000000001",
        "1..2",
        "1.e",
        "1.e5",
    };
    // sizeof kJunk - 1 leaves out only the terminating NUL; the embedded \0 is drawn like any
    // other byte, so words can contain NULs.
    static constexpr char kJunk[] = "xX#,;:abcEe.+-\0\x7f\xff/";
    const auto r = below(1000);
    kind = Kind::double_;
    if (r < 420) { // record-like decimals
      std::string t = sign() + std::to_string(below(chance(80) ? 40 : 2000));
      if (chance(75)) t += "." + digits(1 + size_below(chance(90) ? 2 : 7));
      return t;
    }
    if (r < 560) {
      kind = Kind::int_;
      if (chance(10))
        return sign() + std::string(size_below(25), '0') + std::to_string(2147483640 + size_below(16));
      // Values below 2^k for a random k from 0 to 33, so most sizes up to and past the int range
      // appear.
      return sign() + (chance(10) ? "00" : "") + std::to_string(below(std::uint64_t{1} << below(34)));
    }
    if (r < 700) { // long mantissas, exponents
      std::string t = sign();
      const std::size_t n = 1 + size_below(chance(50) ? 19 : 40);
      const std::string ds = digits(n);
      // dot runs from 0 to n+1: 0 gives ".123", n gives "123.", and n+1 leaves no point at all.
      const std::size_t dot = size_below(n + 2);
      t += dot <= n ? ds.substr(0, dot) + "." + ds.substr(dot) : ds;
      if (chance(60)) t += exponent();
      return t;
    }
    if (r < 760) {
      kind = static_cast<Kind>(below(3));
      return std::string(kForms[below(std::size(kForms))]);
    }
    if (r < 780) return sign() + midpoint();
    if (r < 783) { // more than 800 digits
      std::string t = sign() + digits(800 + size_below(700));
      t.insert(size_below(t.size() + 1), ".");
      if (chance(50)) t += exponent();
      return t;
    }
    if (r < 790)
      return sign() + std::string(1 + size_below(30), '0') + "." + std::string(size_below(30), '0') +
             digits(1 + size_below(3)) + exponent();
    kind = Kind::word;
    std::string t;
    // One to four junk bytes; half the time digits go in front, making a number with junk glued
    // on.
    for (std::size_t n = 1 + size_below(4); n > 0; --n) t += kJunk[size_below(sizeof kJunk - 1)];
    if (chance(50)) t.insert(0, digits(1 + size_below(3))); // a number with junk glued on
    return t;
  }

  std::string separator() {
    // Mostly single spaces. The empty separator glues two tokens together, which both readers must
    // split the same way.
    static constexpr std::string_view kSeps[] = {" ",  " ",  " ",  "\n", "\r\n",     "\t",
                                                 "  ", "\v", "\f", "\r", " \r\n\t ", ""};
    return std::string(kSeps[below(std::size(kSeps))]);
  }
};

using stream_model::Step;

// True for an empty text too; this decides whether a failed step should report end or not_number.
bool all_space(std::string_view text) {
  for (const char c : text)
    if (!is_space_byte(c)) return false;
  return true;
}

// Empty if the scanner agrees with every step, else what differed.
std::string compare(Scanner& s, const std::string& text, const std::vector<Step>& steps,
                    const Setting& setting) {
  scanner_open_memory(s, text, setting.chunk, setting.lookahead);
  // offset is where the last successful step stopped, since only successful steps have an end
  // position to compare.
  std::size_t offset = 0;
  std::string word;
  std::string diff;
  for (std::size_t n = 0; n < steps.size() && diff.empty(); ++n) {
    const Step& want = steps[n];
    std::int32_t i = 0;
    double d = 0;
    ScanStatus got;
    if (want.kind == Kind::int_)
      got = scan_int(s, i);
    else if (want.kind == Kind::double_)
      got = scan_double(s, d);
    else
      got = scan_word(s, word);
    // A successful step must be ok. A failed one must be end if only white space follows the last
    // success, and not_number otherwise.
    const ScanStatus expected = want.ok ? ok : all_space(std::string_view(text).substr(offset)) ? none : bad;
    const std::string where = "step " + std::to_string(n) + " (kind " +
                              std::to_string(static_cast<int>(want.kind)) + ") at byte " +
                              std::to_string(offset) + ": ";
    if (got != expected) {
      diff = where + "status " + std::to_string(static_cast<int>(got)) + ", expected " +
             std::to_string(static_cast<int>(expected));
    } else if (want.ok) {
      char buf[128] = "";
      if (want.kind == Kind::int_ && i != want.i)
        std::snprintf(buf, sizeof buf, "int %d, expected %d", i, want.i);
      if (want.kind == Kind::double_ && bits(d) != bits(want.d))
        std::snprintf(buf, sizeof buf, "double %a, expected %a", d, want.d);
      if (want.kind == Kind::word && word != want.word) std::snprintf(buf, sizeof buf, "word differs");
      if (buf[0] != '\0')
        diff = where + buf;
      else if (consumed(s) != want.offset)
        diff =
            where + "stopped at " + std::to_string(consumed(s)) + ", expected " + std::to_string(want.offset);
      offset = want.offset;
    }
  }
  return diff;
}

TEST(Scanner, AgreesWithFormattedExtractionOnRandomStreams) {
  // Each case uses seed kBaseSeed + c, which is printed on failure so the text can be rebuilt.
  constexpr std::uint64_t kBaseSeed = 20240611;
  constexpr int kCases = 60000;
  constexpr int kTokensPerCase = 16;
  std::size_t extractions = 0;
  int failures = 0;
  Scanner s; // reopened for every text
  // Stops after five failing texts to bound the output; each failing text stops at its first
  // differing setting.
  for (int c = 0; c < kCases && failures < 5; ++c) {
    const std::uint64_t seed = kBaseSeed + static_cast<std::uint64_t>(c);
    Gen g{std::mt19937_64(seed)};
    std::string text = g.chance(10) ? g.separator() : "";
    std::vector<Kind> plan;
    for (int t = 0; t < kTokensPerCase; ++t) {
      Kind kind;
      text += g.token(kind);
      text += g.separator();
      // In 3% of steps the requested kind is random rather than the token's own, so mismatched
      // extractions are compared too.
      plan.push_back(g.chance(97) ? kind : static_cast<Kind>(g.below(3)));
    }
    // Two more steps than tokens, so extraction past the end is compared as well.
    for (int extra = 0; extra < 2; ++extra) plan.push_back(static_cast<Kind>(g.below(3)));
    const std::vector<Step> steps = stream_model::extract(text, plan);
    // Every case with the whole text buffered (both lookaheads) and read a
    // byte at a time, and with one more of the settings in turn.
    const std::size_t rotate = 3 + static_cast<std::size_t>(c) % (std::size(kSettings) - 3);
    // rotate runs through 3..6, one more setting per case.
    for (const std::size_t k : {std::size_t{0}, std::size_t{1}, std::size_t{2}, rotate}) {
      extractions += steps.size();
      const std::string diff = compare(s, text, steps, kSettings[k]);
      if (!diff.empty()) {
        ++failures;
        ADD_FAILURE() << "seed " << seed << ", " << describe(kSettings[k]) << ": " << diff << "\ntext \""
                      << escaped(text) << "\"";
        break;
      }
    }
  }
  scanner_close(s);
  EXPECT_GT(extractions, 1000000u); // the run must reach deep into the streams
}

// ---------------------------------------------------------------------------
// Descriptor sources: a file larger than the buffer, a pipe with short
// reads, and the errors.

std::string record_text(std::size_t bytes) {
  // Fixed seed 7, so the file and pipe read the same text on every run.
  std::mt19937_64 rng(7);
  std::string text;
  while (text.size() < bytes) {
    for (int k = 0; k < 5; ++k) text += std::to_string(rng() % 3000) + ' ';
    for (int k = 0; k < 10; ++k) {
      // v lies in -4000..4000. v/100 is the integer part and |v|%100 the fraction digits; for
      // example, v = -1234 gives "-12.34".
      const auto v = static_cast<std::int64_t>(rng() % 8001) - 4000;
      text += std::to_string(v / 100);
      if (rng() % 3 != 0) text += "." + std::to_string(std::abs(v) % 100);
      text += k == 9 ? (rng() % 2 ? "\n" : "\r\n") : " ";
    }
  }
  return text;
}

// Reads 5 ints then 10 doubles per record from both and compares all values.
void expect_same_records(Scanner& s, const std::string& text) {
  std::istringstream is(text);
  std::size_t records = 0;
  for (;; ++records) {
    std::int32_t a = 0, b = 0;
    double x = 0, y = 0;
    for (int k = 0; k < 5; ++k) {
      const bool want = static_cast<bool>(is >> a);
      const ScanStatus got = scan_int(s, b);
      // istringstream failing on a record's first int means the text has run out. The scanner must
      // then report end, and at least one record must have been read.
      if (!want && k == 0) {
        ASSERT_EQ(got, none);
        EXPECT_GT(records, 0u);
        return;
      }
      ASSERT_EQ(got, ok) << "record " << records;
      ASSERT_EQ(a, b) << "record " << records;
    }
    for (int k = 0; k < 10; ++k) {
      ASSERT_TRUE(is >> x);
      ASSERT_EQ(scan_double(s, y), ok) << "record " << records;
      ASSERT_EQ(bits(x), bits(y)) << "record " << records;
    }
  }
}

TEST(Scanner, ReadsFilesAndPipesAcrossBufferRefills) {
  // Two and a half buffers of records, so the file is read through several refills.
  const std::string text = record_text(5 * kSourceBytes / 2);
  char path[] = "/tmp/td_scanner_test_XXXXXX";
  const int fd = ::mkstemp(path);
  ASSERT_GE(fd, 0);
  // The whole text must go out in one write, or the file would be shorter than the text it is
  // compared against.
  ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  ::close(fd);

  Scanner s;
  ASSERT_TRUE(scanner_open_file(s, path));
  expect_same_records(s, text);
  scanner_close(s);
  ::unlink(path);

  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  // A pipe hands the text out in small pieces, as its writer writes them.
  const pid_t writer = testing_support::fork_child();
  ASSERT_GE(writer, 0);
  if (writer == 0) {
    ::close(fds[0]);
    // Writes 1000 bytes at a time, so a read on the pipe can return fewer bytes than the buffer
    // asks for.
    for (std::size_t at = 0; at < text.size(); at += 1000) {
      const std::size_t n = std::min<std::size_t>(1000, text.size() - at);
      if (::write(fds[1], text.data() + at, n) != static_cast<ssize_t>(n)) ::_exit(1);
    }
    ::_exit(0);
  }
  ::close(fds[1]);
  // The read end is handed to the scanner along with the flag; the scanner_close below then closes
  // it.
  scanner_open_fd(s, fds[0], true);
  expect_same_records(s, text);
  scanner_close(s); // closes the read end: a writer still writing then ends
  // Reaps the writer; its exit status is not checked.
  int status = 0;
  ::waitpid(writer, &status, 0);
}

TEST(Scanner, ReportsOpenAndReadErrors) {
  Scanner s;
  // A failed open returns false and leaves the errno value in s.src.error.
  EXPECT_FALSE(scanner_open_file(s, "/nonexistent/td/input.txt"));
  EXPECT_EQ(s.src.error, ENOENT);

  ASSERT_TRUE(scanner_open_file(s, "/tmp")); // opens, but cannot be read
  double d = 0;
  EXPECT_EQ(scan_double(s, d), ScanStatus::io_error);
  EXPECT_EQ(s.src.error, EISDIR);
  // The error sticks: a second scan fails the same way, and peek then reports -1.
  EXPECT_EQ(scan_double(s, d), ScanStatus::io_error);
  EXPECT_EQ(scanner_peek(s), -1);
  scanner_close(s);
}

} // namespace
} // namespace td
