// The bytes of the data file: opened as the detector opens them (a FIFO
// waits for its writer; gzip, zstd and xz decompressed; a UTF-8 byte order
// mark at the very start skipped), for every reader of data files.
#pragma once

#include <string>

#include "input/records.h"
#include "text/scanner.h"

namespace td {

// Opens `path` into `s`. false: `reason` says why it cannot be read ("No
// such file or directory", "is a directory", "is empty", "is compressed
// with zstd, which this build cannot read"); `s` is then closed. dev and
// ino: the file's identity.
bool data_source_open(Scanner& s, const char* path, std::string& reason, unsigned long long& dev,
                      unsigned long long& ino);

// A compressed stream that is damaged or cut short ends its data where the
// fault is: the end of the data found there is that fault, said with the
// stream's format ("the gzip data is cut short").
void data_source_fault(const Scanner& s, RecordFault& fault);

} // namespace td
