// The kernels of the data file reader, one set per target: the token index
// (input/token_index.h), and where the target has lanes for it, the wanted
// values of a record converted side by side, one 64-bit lane a token. That
// reads what most data files hold: tokens the index has proved well formed,
// in a segment without an exponent, of at most 7 bytes with the sign.
//
//   "-12.5 " "0.98 " "100 " "+.5 " -> -12.5, 0.98, 100, 0.5
//   "-123.45 " (8 bytes)            -> false: the scalar path reads them
#pragma once

#include <cstdint>

#include "input/records.h"
#include "input/token_index.h"

namespace td {

// The values a record must deliver: the codes as bits and, where a
// side-by-side reading converts them (`wide`), up to four codes as lanes,
// the last repeated to fill them.
struct WantedValues {
  std::uint32_t codes = kAllCodes;
  bool wide = false;
  int lanes[4] = {};
};

// Reads up to n records from the index as the record kernel does (its
// segment must have no exponent, and `wanted` be wide), the values four at a
// time. Returns how many; it stops where the index runs out or the kernel
// declines a record.
using ReadWide = int (*)(TokenIndex& ix, const WantedValues& wanted, DailyRecord* recs, int n);

// The values of the four tokens at tokens[0..3], each [+-] digits [. digits]
// or [+-] . digits followed by white space, with no exponent. false: a token
// is longer than 7 bytes, and nothing is set. Reads 8 bytes at each token.
using FourValues = bool (*)(const char* const tokens[4], double values[4]);

struct ReaderKernels {
  IndexTokens index_tokens;
  ReadWide read_wide;     // nullptr: the target has no side-by-side values
  FourValues four_values; // the same, one step of it, for tests
};

// The kernels of the widest build the processor runs up to `widest` (see
// reader_build); chosen once a file.
const ReaderKernels& reader_kernels(ReaderBuild widest);

} // namespace td
