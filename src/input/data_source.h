// The bytes of the data file: opened as the detector opens them (a FIFO
// waits for its writer; gzip, zstd and xz decompressed; a UTF-8 byte order
// mark at the very start skipped), for every reader of data files.
#pragma once

#include <cstdint>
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

// The first three integers of a record (year, month, day where they are a
// date), which the detector reads and does not keep; known: they could be
// read as plain integers.
struct LeadingInts {
  std::int32_t v[3] = {};
  bool known = false;
};

// As data_file_read_records, and the leading integers of every record read.
int data_file_read_with_ints(DataFile* f, DailyRecord* recs, LeadingInts* ints, int n, RecordFault& fault);
// After a record refused for its month: reads its ten values, so that the
// next read starts at the next record. false: they cannot be read.
bool data_file_skip_values(DataFile* f);

} // namespace td
