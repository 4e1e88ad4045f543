#include "common/console.h"

#include <cerrno>
#include <unistd.h>

namespace td {
namespace {

bool utf8_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

} // namespace

bool write_all(int fd, const char* p, std::size_t n, int& error) {
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      error = w < 0 ? errno : EIO;
      return false;
    }
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

void say(std::string_view line) {
  // The line and its break in one write(2) where they fit, so that a pipe
  // shared with other programs gets the line in one piece.
  int error = 0;
  char text[512];
  if (line.size() < sizeof text) {
    line.copy(text, line.size());
    text[line.size()] = '\n';
    (void)write_all(STDOUT_FILENO, text, line.size() + 1, error);
  } else if (write_all(STDOUT_FILENO, line.data(), line.size(), error)) {
    (void)write_all(STDOUT_FILENO, "\n", 1, error);
  }
}

std::string shown_name(std::string_view name, std::size_t max) {
  static constexpr std::string_view kGap = "...";
  if (name.size() <= max || max < kGap.size() + 2) return std::string(name);
  std::size_t head = (max - kGap.size()) / 2;
  std::size_t tail_start = name.size() - (max - kGap.size() - head);
  while (head > 0 && utf8_continuation(name[head])) --head;
  while (tail_start < name.size() && utf8_continuation(name[tail_start])) ++tail_start;
  std::string out(name.substr(0, head));
  out += kGap;
  out += name.substr(tail_start);
  return out;
}

} // namespace td
