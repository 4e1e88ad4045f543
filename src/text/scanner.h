// Formatted extraction (`>>`) from a std::istream in the classic locale, for
// the three kinds of token the program reads: int, double and a word
// (std::string), over a byte source. Line breaks are white space like any
// other. The number grammar is the one of text/decimal.h.
//
//   text "  -12.5e1x"  scan_double -> ok, -125.0, leaves "x"
//   text "12.5"        scan_int    -> ok, 12, leaves ".5"
//   text "+-4"         scan_int    -> not_number, bad "+-4"
//   text "1e400"       scan_double -> not_number, out_of_range
//   text "   "         any         -> end
//
// Tokens of any length are read in bounded memory: a token that does not
// fit the lookahead is streamed across refills, and a word is kept up to
// the length its reader asks for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "text/byte_source.h"

namespace td {

// Tokens shorter than this are read in place in the buffer.
inline constexpr std::size_t kScanLookahead = 4096;

enum class ScanStatus : int {
  ok,         // a value was extracted
  end,        // nothing but white space was left: there is no token
  not_number, // a token stands here but is not a number of the asked kind,
              // or it is out of range
  io_error,   // reading the source failed; src.error holds errno
  too_long,   // scan_word: the word goes on past the length asked for
};

struct Scanner {
  ByteSource src;
  std::size_t lookahead = kScanLookahead;
  // After not_number: the start of the offending word (up to white space),
  // at most kBadTokenMax bytes, for messages.
  static constexpr std::size_t kBadTokenMax = 40;
  char bad[kBadTokenMax + 1] = {};
  std::size_t bad_len = 0;
  // After not_number: the word is a number of the asked kind, but too large
  // for it ("1e999" for a double, "99999999999" for an int).
  bool out_of_range = false;
  // After a number was read: where its text stands in the buffer, or, for a
  // number streamed across refills, that its first bytes are in `bad`.
  std::size_t last = 0;
  std::size_t last_len = 0;
  bool last_streamed = false;
};

// As the source_open functions; each open keeps the buffer of the last.
bool scanner_open_file(Scanner& s, const char* path); // false: s.src.error holds errno
void scanner_open_fd(Scanner& s, int fd, bool owns);
// `read_chunk` and `lookahead` let tests cut tokens anywhere.
void scanner_open_memory(Scanner& s, std::string_view text, std::size_t read_chunk = kSourceBytes,
                         std::size_t lookahead = kScanLookahead);
void scanner_close(Scanner& s);

ScanStatus scan_int(Scanner& s, std::int32_t& out);
ScanStatus scan_double(Scanner& s, double& out);
// A word of at most `max` bytes; a longer one gives too_long with its first
// `max` bytes in `out`, and the rest left unread.
ScanStatus scan_word(Scanner& s, std::string& out, std::size_t max = std::string::npos);

// Called right after scan_int or scan_double succeeded: the word that the
// number stands in, where the word goes on after the number, as a number
// only in part ("12,5" or "2O" read as 12 or 2; "2.5" read as an integer):
// the number's text and what follows it up to white space, at most `max`
// bytes, with `number_len` set to the length of the number's part. Empty
// where the number ends at white space or at the end. Nothing is consumed:
// the rest is still the next token.
std::string scanner_number_word(Scanner& s, std::size_t max, std::size_t& number_len);

// The next byte after the last extraction, without skipping white space;
// -1 at the end of the source (or after a read error).
int scanner_peek(Scanner& s);

// White space as the classic locale has it: ' ' and \t \n \v \f \r.
inline bool is_space_byte(char c) { return c == ' ' || static_cast<unsigned char>(c - '\t') < 5; }

// The n bytes at p as they may stand in a message: escaped, and cut after
// kShownWordMax bytes (common/console.h).   "\x01ab\xff" -> "\\x01ab\\xff"
std::string printable_text(const char* p, std::size_t n);

} // namespace td
