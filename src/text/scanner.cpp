#include "text/scanner.h"

#include <algorithm>

#include "common/console.h"
#include "text/decimal.h"

namespace td {
namespace {

// Skips white space and establishes the lookahead: on ok, src.pos is at a
// token and either `lookahead` bytes are buffered from it or the source has
// nothing more.
ScanStatus prepare(Scanner& s) {
  ByteSource& src = s.src;
  for (;;) {
    if (src.error != 0) return ScanStatus::io_error;
    while (src.pos < src.end && is_space_byte(src.buf[src.pos])) ++src.pos;
    if (src.end - src.pos >= s.lookahead || src.eof)
      return src.pos < src.end ? ScanStatus::ok : ScanStatus::end;
    if (!source_fill(src, s.lookahead)) return ScanStatus::io_error;
  }
}

// A byte cursor that refills as it goes, keeping the first bytes it takes
// for messages. The bytes behind it may be dropped by a refill.
struct Streamed {
  Scanner& s;
  int peek() {
    ByteSource& src = s.src;
    if (src.pos == src.end && (src.eof || !source_fill(src, 1) || src.pos == src.end)) return -1;
    return static_cast<unsigned char>(src.buf[src.pos]);
  }
  void take() {
    if (s.bad_len < Scanner::kBadTokenMax) s.bad[s.bad_len++] = s.src.buf[s.src.pos];
    source_consume(s.src, 1);
  }
};

// Fills s.bad with the offending word from `token` (a position in the
// buffer) on, or completes it from src.pos if it was streamed.
ScanStatus reject(Scanner& s, std::size_t token, bool streamed) {
  if (!streamed) {
    s.src.pos = token;
    s.bad_len = 0;
  }
  Streamed in{s};
  while (s.bad_len < Scanner::kBadTokenMax) {
    const int c = in.peek();
    if (c < 0 || is_space_byte(static_cast<char>(c))) break;
    in.take();
  }
  s.bad[s.bad_len] = '\0';
  return s.src.error != 0 ? ScanStatus::io_error : ScanStatus::not_number;
}

// Runs `parse` on the token at src.pos: in place when it ends inside the
// buffer, else streamed from its first byte again.
template <class Parse>
ScanStatus scan_number(Scanner& s, Parse parse) {
  const ScanStatus st = prepare(s);
  if (st != ScanStatus::ok) return st;
  ByteSource& src = s.src;
  const std::size_t token = src.pos;
  InPlace at{src.buf + token};
  const bool ok = parse(at);
  const auto stop = static_cast<std::size_t>(at.p - src.buf);
  if (stop < src.end || src.eof) {
    if (!ok) return reject(s, token, false);
    source_consume(src, stop - token);
    s.last = token;
    s.last_len = stop - token;
    s.last_streamed = false;
    return ScanStatus::ok;
  }
  s.bad_len = 0;
  Streamed in{s};
  if (!parse(in)) return reject(s, token, true);
  s.last_streamed = true;
  return src.error != 0 ? ScanStatus::io_error : ScanStatus::ok;
}

} // namespace

bool scanner_open_file(Scanner& s, const char* path) {
  s.bad_len = 0;
  s.lookahead = kScanLookahead;
  return source_open_file(s.src, path);
}

void scanner_open_fd(Scanner& s, int fd, bool owns) {
  s.bad_len = 0;
  s.lookahead = kScanLookahead;
  source_open_fd(s.src, fd, owns);
}

void scanner_open_memory(Scanner& s, std::string_view text, std::size_t read_chunk, std::size_t lookahead) {
  s.bad_len = 0;
  s.lookahead = std::clamp<std::size_t>(lookahead, 1, kSourceBytes);
  source_open_memory(s.src, text, read_chunk);
}

void scanner_close(Scanner& s) { source_close(s.src); }

ScanStatus scan_int(Scanner& s, std::int32_t& out) {
  const ScanStatus st = scan_number(s, [&out](auto& in) { return parse_integer(in, out); });
  // Digits after an optional sign fail only where they are too many.
  const std::size_t digit = s.bad_len > 0 && (s.bad[0] == '+' || s.bad[0] == '-') ? 1 : 0;
  s.out_of_range =
      st == ScanStatus::not_number && digit < s.bad_len && s.bad[digit] >= '0' && s.bad[digit] <= '9';
  return st;
}

ScanStatus scan_double(Scanner& s, double& out) {
  DecimalDigits d;
  bool overflow = false;
  const ScanStatus st = scan_number(s, [&](auto& in) {
    overflow = false;
    if (!parse_decimal(in, d)) return false;
    overflow = !decimal_to_double(d, out);
    return !overflow;
  });
  s.out_of_range = st == ScanStatus::not_number && overflow;
  return st;
}

ScanStatus scan_word(Scanner& s, std::string& out, std::size_t max) {
  const ScanStatus st = prepare(s);
  if (st != ScanStatus::ok) return st;
  ByteSource& src = s.src;
  out.clear();
  for (;;) {
    std::size_t i = src.pos;
    while (i < src.end && !is_space_byte(src.buf[i])) ++i;
    const std::size_t take = std::min(i - src.pos, max - out.size());
    out.append(src.buf + src.pos, take);
    source_consume(src, take);
    if (src.pos < i) return ScanStatus::too_long;
    if (i < src.end || src.eof) return ScanStatus::ok;
    if (!source_fill(src, 1)) return ScanStatus::io_error;
  }
}

std::string scanner_number_word(Scanner& s, std::size_t max, std::size_t& number_len) {
  ByteSource& src = s.src;
  number_len = 0;
  if (src.pos < src.end ? is_space_byte(src.buf[src.pos]) : src.eof) return {};
  // The number's text first: a refill below may drop it from the buffer.
  std::string word =
      s.last_streamed ? std::string(s.bad, s.bad_len) : std::string(src.buf + s.last, s.last_len);
  if (word.size() > max) word.resize(max);
  number_len = word.size();
  if (src.end - src.pos < max && !src.eof) (void)source_fill(src, max);
  if (src.pos == src.end || is_space_byte(src.buf[src.pos])) {
    number_len = 0;
    return {};
  }
  for (std::size_t i = src.pos; i < src.end && word.size() < max && !is_space_byte(src.buf[i]); ++i)
    word += src.buf[i];
  return word;
}

int scanner_peek(Scanner& s) { return Streamed{s}.peek(); }

std::string printable_text(const char* p, std::size_t n) { return shown_word(std::string_view(p, n)); }

} // namespace td
