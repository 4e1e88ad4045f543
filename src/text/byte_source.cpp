#include "text/byte_source.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "common/alloc.h"

namespace td {
namespace {

bool is_white(char c) { return c == ' ' || static_cast<unsigned char>(c - '\t') < 5; }

// Ends the current source, keeping the buffer for the next one.
void reset(ByteSource& s) {
  if (s.owns_fd && s.fd >= 0) ::close(s.fd);
  decoder_close(s.decoder);
  free_checked(s.raw);
  char* const buf = s.buf;
  s = ByteSource{};
  s.buf = buf;
}

void start(ByteSource& s) {
  if (s.buf == nullptr) s.buf = static_cast<char*>(alloc_checked(kSourceBytes + kSourcePadding));
  std::memset(s.buf, 0, kSourcePadding);
}

void fail(ByteSource& s, int error) {
  s.error = error;
  s.eof = true;
  s.pos = s.end = 0;
}

// Reads up to `room` bytes of the source itself (compressed or not) to dst:
// the number read, 0 at its end, -1 with errno set.
long read_some(ByteSource& s, char* dst, std::size_t room) {
  room = std::min(room, s.read_chunk);
  if (s.fd < 0) {
    const std::size_t n = std::min(room, s.mem_size - s.mem_pos);
    if (n > 0) std::memcpy(dst, s.mem + s.mem_pos, n);
    s.mem_pos += n;
    return static_cast<long>(n);
  }
  for (;;) {
    const ssize_t n = ::read(s.fd, dst, room);
    if (n >= 0 || errno != EINTR) return n;
  }
}

// Decompresses into the buffer's free room, reading compressed input as the
// decoder needs it. false: reading the source failed. Data that is damaged
// or cut short ends the source at the fault (s.fault says what it is).
bool decompress_some(ByteSource& s, std::size_t room) {
  if (s.raw_pos == s.raw_end && !s.raw_eof) {
    const long n = read_some(s, s.raw, kRawBytes);
    if (n < 0) {
      fail(s, errno);
      return false;
    }
    s.raw_pos = 0;
    s.raw_end = static_cast<std::size_t>(n);
    s.raw_eof = n == 0;
  }
  const DecodeStep step =
      decoder_step(s.decoder, s.raw + s.raw_pos, s.raw_end - s.raw_pos, s.raw_eof, s.buf + s.end, room);
  s.raw_pos += step.taken;
  s.end += step.made;
  if (step.status == DecodeStatus::more) return true;
  s.eof = true;
  if (step.status == DecodeStatus::finished) return true;
  // A fault ends the data, as if the file ended there; a token that the
  // fault may have cut short is dropped.
  s.fault = decoder_fault(s.decoder);
  while (s.end > s.pos && !is_white(s.buf[s.end - 1])) --s.end;
  return true;
}

} // namespace

int open_for_reading(const char* path) { return ::open(path, O_RDONLY | O_CLOEXEC); }

bool source_open_file(ByteSource& s, const char* path) {
  reset(s);
  const int fd = open_for_reading(path);
  if (fd < 0) {
    s.error = errno;
    s.eof = true;
    return false;
  }
  source_open_fd(s, fd, true);
  return true;
}

void source_open_fd(ByteSource& s, int fd, bool owns) {
  reset(s);
#ifdef POSIX_FADV_SEQUENTIAL
  (void)::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
  s.fd = fd;
  s.owns_fd = owns;
  start(s);
}

void source_open_memory(ByteSource& s, std::string_view text, std::size_t read_chunk) {
  reset(s);
  s.mem = text.data();
  s.mem_size = text.size();
  s.read_chunk = std::max<std::size_t>(read_chunk, 1);
  start(s);
}

void source_close(ByteSource& s) {
  reset(s);
  free_checked(s.buf);
  s.buf = nullptr;
}

bool source_fill(ByteSource& s, std::size_t want) {
  if (s.error != 0) return false;
  if (s.buf == nullptr) return true; // closed: nothing to read
  if (s.pos > 0) {
    std::memmove(s.buf, s.buf + s.pos, s.end - s.pos);
    s.end -= s.pos;
    s.pos = 0;
  }
  want = std::min(want, kSourceBytes);
  while (!s.eof && s.end < want) {
    const std::size_t room = std::min(kSourceBytes - s.end, s.read_chunk);
    if (s.decoder != nullptr) {
      if (!decompress_some(s, room)) break;
      continue;
    }
    const long n = read_some(s, s.buf + s.end, room);
    if (n < 0) {
      fail(s, errno);
      break;
    }
    s.end += static_cast<std::size_t>(n);
    s.eof = n == 0 || (s.fd < 0 && s.mem_pos == s.mem_size);
  }
  std::memset(s.buf + s.end, 0, kSourcePadding);
  return s.error == 0;
}

Compression source_detect(ByteSource& s) {
  // The magic is read in small pieces: no more than it is taken before the
  // decoder's input is there to take the rest.
  const std::size_t chunk = s.read_chunk;
  s.read_chunk = std::min(chunk, kMagicBytes);
  const bool read = source_fill(s, kMagicBytes);
  s.read_chunk = chunk;
  if (!read) return Compression::none;
  const auto* first = reinterpret_cast<const unsigned char*>(source_data(s));
  const Compression c = compression_of(first, source_available(s));
  if (c == Compression::none || !compression_built(c)) return c;
  s.raw = static_cast<char*>(alloc_checked(kRawBytes));
  s.raw_end = source_available(s);
  std::memcpy(s.raw, source_data(s), s.raw_end);
  s.raw_eof = s.eof;
  s.pos = s.end = 0;
  s.eof = false;
  std::memset(s.buf, 0, kSourcePadding);
  s.decoder = decoder_open(c);
  return c;
}

} // namespace td
