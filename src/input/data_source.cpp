#include "input/data_source.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace td {
namespace {

// A UTF-8 byte order mark, which some editors write at the start of a file.
constexpr char kByteOrderMark[] = "\xef\xbb\xbf";
constexpr std::size_t kByteOrderMarkSize = sizeof kByteOrderMark - 1;

bool refuse(Scanner& s, std::string& reason, std::string why) {
  scanner_close(s);
  reason = std::move(why);
  return false;
}

} // namespace

bool data_source_open(Scanner& s, const char* path, std::string& reason, unsigned long long& dev,
                      unsigned long long& ino) {
  const int fd = open_for_reading(path);
  if (fd < 0) {
    reason = std::strerror(errno);
    return false;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    reason = S_ISDIR(st.st_mode) ? "is a directory" : std::strerror(errno);
    ::close(fd);
    return false;
  }
  dev = static_cast<unsigned long long>(st.st_dev);
  ino = static_cast<unsigned long long>(st.st_ino);
  scanner_open_fd(s, fd, true);
  // Compressed or not, and empty or not, is told by the bytes, not by the
  // name or the size (files under /proc have none).
  ByteSource& src = s.src;
  const Compression c = source_detect(src);
  if (!compression_built(c))
    return refuse(s, reason,
                  std::string("is compressed with ") + compression_name(c) +
                      ", which this build cannot read");
  if (source_fill(src, kByteOrderMarkSize)) {
    if (source_available(src) == 0 && src.eof && src.fault == nullptr) return refuse(s, reason, "is empty");
    if (std::memcmp(source_data(src), kByteOrderMark, kByteOrderMarkSize) == 0)
      source_consume(src, kByteOrderMarkSize);
  }
  return true;
}

void data_source_fault(const Scanner& s, RecordFault& fault) {
  const char* what = s.src.fault;
  if (fault.status != RecordStatus::ended || what == nullptr) return;
  fault.status = RecordStatus::io_error;
  fault.error = EBADMSG;
  fault.found = what;
}

} // namespace td
