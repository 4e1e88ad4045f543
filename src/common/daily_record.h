// One day of the data file, as the reader fills it and the condition test
// reads it.
#pragma once

#include <cstdint>

#include "common/ieee_double.h"

namespace td {

inline constexpr int kValuesPerRecord = 10;

// One day: the calendar month and the value of every variable code. The
// other four integers of a record are checked and not kept.
struct DailyRecord {
  std::int32_t month;
  double values[kValuesPerRecord];
};

// Bit c set: the value of code c is wanted.
inline constexpr std::uint32_t kAllCodes = (std::uint32_t{1} << kValuesPerRecord) - 1;

} // namespace td
