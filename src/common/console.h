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

// Names stand in messages at most this long, so that no line is much longer
// than 300 characters whatever the configuration holds.
inline constexpr std::size_t kShownNameMax = 200;

// `name` as it stands in a message: names of up to `max` bytes unchanged,
// longer ones as their start and end with "..." between, `max` bytes in all
// (cut between characters, not inside a UTF-8 sequence).
//   shown_name("abcdefghij", 9) -> "abc...hij"
std::string shown_name(std::string_view name, std::size_t max = kShownNameMax);

} // namespace td
