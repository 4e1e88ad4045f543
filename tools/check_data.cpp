// td-check-data: checks ensemble data files for what the detector cannot
// see. The detector fixes run boundaries by the count of records, so a day
// too many or too few shifts every later run without a word; this tool reads
// each file with the detector's own reading stages (plain or compressed) and
// says, with run and day:
//   - every record the detector could not read, in the detector's words;
//   - how many records there are against 100 x 10957;
//   - months outside 1 to 12;
//   - where the first three integers are dates (year, month, day): dates that
//     do not follow each other, and runs that do not start on run 1's date;
//   - days whose Tmin is above their Tmax.
// Exit status: 0 every file clean, 1 a fault found, 2 usage.
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "common/dimensions.h"
#include "input/data_source.h"

namespace td {
namespace {

constexpr std::string_view kUsage =
    "Usage: td-check-data FILE...\n"
    "Checks threshold-detector data files, plain or compressed (gzip, zstd, xz),\n"
    "for what the detector cannot see: records it cannot read, a count of\n"
    "records other than 100 runs x 10957 days, months outside 1 to 12, dates\n"
    "that do not follow each other or runs that do not start on run 1's date\n"
    "(where the first three integers are year, month, day), and days whose\n"
    "Tmin is above their Tmax. Each fault is said with its run and day, at\n"
    "most 5 of a kind, then one summary line per file.\n"
    "Exit status: 0 clean, 1 faults found, 2 usage.\n"
    "Reference: man threshold-detector";

constexpr long kWanted = static_cast<long>(kRunCount) * kDaysPerRun;
constexpr int kShownPerKind = 5;
constexpr int kTmin = 1; // variable codes
constexpr int kTmax = 2;

enum Kind { unreadable, month, date, run_start, tmin_tmax, kind_count };
// Each kind in the summary: one, and more than one.
constexpr const char* kKindNames[kind_count][2] = {
    {"unreadable record", "unreadable records"},
    {"month outside 1 to 12", "months outside 1 to 12"},
    {"date out of order", "dates out of order"},
    {"run starting on another date", "runs starting on another date"},
    {"Tmin above Tmax", "Tmin above Tmax"}};

struct Date {
  int year = 0, month = 0, day = 0;
  bool operator==(const Date&) const = default;
};

bool leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
int days_in(int y, int m) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && leap(y) ? 29 : kDays[m - 1];
}
bool valid(const Date& d) {
  return d.month >= 1 && d.month <= 12 && d.day >= 1 && d.day <= days_in(d.year, d.month);
}
Date next(Date d) {
  if (++d.day > days_in(d.year, d.month)) {
    d.day = 1;
    if (++d.month > 12) {
      d.month = 1;
      ++d.year;
    }
  }
  return d;
}
std::string text(const Date& d) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", d.year, d.month, d.day);
  return buf;
}

// One file's check.
struct Check {
  const char* path = nullptr;
  long faults[kind_count] = {};
  long records = 0;
  bool dated = true; // the records so far carry dates
  Date first;        // of run 1
  Date last;         // of the record before

  void say(Kind k, long index, const std::string& what) {
    if (faults[k]++ >= kShownPerKind) return;
    std::printf("%s: run %ld, day %ld: %s\n", path, index / kDaysPerRun + 1, index % kDaysPerRun + 1,
                what.c_str());
  }
};

void check_dates(Check& c, long index, const Date& d) {
  const long day = index % kDaysPerRun;
  if (!valid(d)) {
    c.say(date, index, text(d) + " is not a date");
  } else if (day == 0 && index > 0 && !(d == c.first)) {
    c.say(run_start, index, "the run starts on " + text(d) + ", run 1 on " + text(c.first));
  } else if (day > 0 && valid(c.last) && !(d == next(c.last))) {
    c.say(date, index, text(d) + " follows " + text(c.last));
  }
  c.last = d;
}

// One record read.
void check_record(Check& c, const DailyRecord& rec, const LeadingInts& ints) {
  const long i = c.records++;
  const Date d{ints.v[0], ints.v[1], ints.v[2]};
  if (i == 0) {
    c.dated = ints.known && valid(d);
    c.first = d;
  }
  if (c.dated) check_dates(c, i, ints.known ? d : Date{});
  if (rec.values[kTmin] > rec.values[kTmax]) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "Tmin %.15g is above Tmax %.15g", rec.values[kTmin], rec.values[kTmax]);
    c.say(tmin_tmax, i, buf);
  }
}

bool check_file(const char* path) {
  Check c;
  c.path = path;
  std::string reason;
  DataFile* f = data_file_open(path, reason);
  if (f == nullptr) {
    std::printf("%s: cannot be read: %s\n", path, reason.c_str());
    return false;
  }
  data_file_want(f, (1u << kTmin) | (1u << kTmax));
  constexpr int kBatch = 32;
  DailyRecord recs[kBatch];
  LeadingInts ints[kBatch];
  RecordFault fault;
  bool stopped = false;
  for (;;) {
    const int got = data_file_read_with_ints(f, recs, ints, kBatch, fault);
    for (int k = 0; k < got; ++k) check_record(c, recs[k], ints[k]);
    if (got == kBatch) continue;
    const long i = c.records;
    if (fault.status == RecordStatus::ended && fault.field == 1) break; // the end of the data
    if (fault.status == RecordStatus::bad_month) {
      c.say(month, i, record_fault_text(fault));
      ++c.records;
      c.last = Date{}; // no date: the next is not judged by it
      if (data_file_skip_values(f)) continue;
    } else {
      c.say(unreadable, i, record_fault_text(fault));
    }
    std::printf("%s: run %ld, day %ld: reading stops here, as the detector's does\n", path,
                i / kDaysPerRun + 1, i % kDaysPerRun + 1);
    stopped = true;
    break;
  }
  data_file_close(f);

  std::string summary = std::to_string(c.records) + (c.records == 1 ? " record" : " records");
  bool clean = true;
  if (c.records < kWanted && !stopped) {
    summary +=
        ", " + std::to_string(kWanted - c.records) + " fewer than 100 x 10957: the file ends before run " +
        std::to_string(c.records / kDaysPerRun + 1) + ", day " + std::to_string(c.records % kDaysPerRun + 1);
    clean = false;
  } else if (c.records > kWanted) {
    summary +=
        ", " + std::to_string(c.records - kWanted) + " more than 100 x 10957, which the detector never reads";
    clean = false;
  }
  for (int k = 0; k < kind_count; ++k) {
    if (c.faults[k] == 0) continue;
    summary += ", " + std::to_string(c.faults[k]) + " " + kKindNames[k][c.faults[k] > 1 ? 1 : 0];
    clean = false;
  }
  if (!c.dated) summary += " (the first integers are no dates: not checked)";
  std::printf("%s: %s%s\n", path, summary.c_str(), clean ? ", clean" : "");
  return clean;
}

} // namespace
} // namespace td

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(td::kUsage.size()), td::kUsage.data());
    return 2;
  }
  const std::string_view first = argv[1];
  if (first == "--help") {
    std::printf("%.*s\n", static_cast<int>(td::kUsage.size()), td::kUsage.data());
    return 0;
  }
  int i = 1;
  if (first == "--")
    ++i;
  else if (first.size() > 1 && first[0] == '-') {
    std::fprintf(stderr, "td-check-data: unknown option %s\n%.*s\n", argv[1],
                 static_cast<int>(td::kUsage.size()), td::kUsage.data());
    return 2;
  }
  bool clean = true;
  for (; i < argc; ++i) clean = td::check_file(argv[i]) && clean;
  std::fflush(stdout);
  return clean ? 0 : 1;
}
