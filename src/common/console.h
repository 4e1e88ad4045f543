// Console lines and whole writes: every message is one line on standard
// output, written out at once; nothing goes to standard error.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace td {

// Writes all n bytes at p to descriptor fd with write(2), going on after
// EINTR and short writes; false with `error` set to errno when one fails
// (a write of 0 bytes counts as EIO).
bool write_all(int fd, const char* p, std::size_t n, int& error);

// Writes `line` and a line break to descriptor 1 with write(2), without a
// buffer that could need memory. A console that cannot be written to (closed,
// a reader gone) loses the line; the run goes on.
void say(std::string_view line);

// No console line is longer than this; names and words in messages are
// shortened so that every line fits.
inline constexpr std::size_t kConsoleLineMax = 300;
// Names stand in messages at most this long.
inline constexpr std::size_t kShownNameMax = 200;
// Words from the input files (what stood where a number was expected)
// stand in messages at most this long.
inline constexpr std::size_t kShownWordMax = 40;

// `text` with every byte that a terminal cannot show as it is written as
// \xHH: control bytes, bytes that are not UTF-8, and the characters that are
// invisible or reorder a line (C1 controls, the byte order mark, direction
// marks, line separators, spaces other than ' ' such as the no-break space).
// Printable ASCII and other UTF-8 stay.
//   escaped_text("a\x1b[2Jb") -> "a\\x1b[2Jb"      escaped_text("\xef\xbb\xbfx") -> "\\xef\\xbb\\xbfx"
std::string escaped_text(std::string_view text);

// `name` as it stands in a message: escaped as above; names of up to `max`
// characters unchanged, longer ones as their start and end with "..."
// between, `max` bytes in all (cut between characters and escapes).
//   shown_name("abcdefghij", 9) -> "abc...hij"
std::string shown_name(std::string_view name, std::size_t max = kShownNameMax);

// `word` escaped, cut after at most `max` bytes (between characters and
// escapes): the start of a word as a message quotes it.
std::string shown_word(std::string_view word, std::size_t max = kShownWordMax);

} // namespace td
