#include "common/console.h"

#include <cerrno>
#include <cstdint>
#include <unistd.h>
#include <vector>

namespace td {
namespace {

// Code points that are shown escaped although they are valid: C1 controls,
// characters that are invisible or reorder the text around them, and the
// spaces other than ' ' (a no-break space between two items reads as white
// space on the screen but joins them into one word).
bool hidden_code_point(std::uint32_t cp) {
  return cp <= 0xa0 || cp == 0xad || cp == 0x1680 || cp == 0x180e || (cp >= 0x2000 && cp <= 0x200f) ||
         (cp >= 0x2028 && cp <= 0x202f) || (cp >= 0x205f && cp <= 0x206f) || cp == 0x3000 || cp == 0xfeff;
}

// The length of the printable character at the start of `t`, or 0 where its
// first byte must be escaped.
std::size_t printable_length(std::string_view t) {
  const auto c = static_cast<unsigned char>(t[0]);
  if (c >= 0x20 && c < 0x7f) return 1;
  std::size_t len = 0;
  std::uint32_t cp = 0;
  std::uint32_t least = 0;
  if (c >= 0xc2 && c <= 0xdf) {
    len = 2;
    cp = c & 0x1fu;
    least = 0x80;
  } else if (c >= 0xe0 && c <= 0xef) {
    len = 3;
    cp = c & 0x0fu;
    least = 0x800;
  } else if (c >= 0xf0 && c <= 0xf4) {
    len = 4;
    cp = c & 0x07u;
    least = 0x10000;
  } else {
    return 0;
  }
  if (t.size() < len) return 0;
  for (std::size_t i = 1; i < len; ++i) {
    const auto b = static_cast<unsigned char>(t[i]);
    if ((b & 0xc0) != 0x80) return 0;
    cp = cp << 6 | (b & 0x3fu);
  }
  if (cp < least || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff) || hidden_code_point(cp)) return 0;
  return len;
}

// The text escaped, and where each character or escape starts in it.
void escape(std::string_view text, std::string& out, std::vector<std::size_t>* starts) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.clear();
  while (!text.empty()) {
    if (starts != nullptr) starts->push_back(out.size());
    std::size_t n = printable_length(text);
    if (n > 0) {
      out.append(text.substr(0, n));
    } else {
      const auto c = static_cast<unsigned char>(text[0]);
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
      n = 1;
    }
    text.remove_prefix(n);
  }
  if (starts != nullptr) starts->push_back(out.size());
}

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

std::string escaped_text(std::string_view text) {
  std::string out;
  escape(text, out, nullptr);
  return out;
}

std::string shown_name(std::string_view name, std::size_t max) {
  static constexpr std::string_view kGap = "...";
  std::string all;
  std::vector<std::size_t> starts;
  escape(name, all, &starts);
  if (all.size() <= max || max < kGap.size() + 2) return all;
  // Whole characters and escapes from the start up to half the room, and
  // from the end up to the rest.
  const std::size_t head_room = (max - kGap.size()) / 2;
  const std::size_t tail_from = all.size() - (max - kGap.size() - head_room);
  std::size_t head = 0;
  for (const std::size_t at : starts)
    if (at <= head_room) head = at;
  std::size_t tail = all.size();
  for (auto it = starts.rbegin(); it != starts.rend() && *it >= tail_from; ++it) tail = *it;
  return all.substr(0, head) + std::string(kGap) + all.substr(tail);
}

std::string shown_word(std::string_view word, std::size_t max) {
  std::string all;
  std::vector<std::size_t> starts;
  escape(word, all, &starts);
  std::size_t end = 0;
  for (const std::size_t at : starts)
    if (at <= max) end = at;
  all.resize(end);
  return all;
}

} // namespace td
