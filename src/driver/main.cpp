// threshold-detector: counts, per run and calendar month, the days of a
// weather ensemble that pass three threshold conditions.
//
// The program takes no arguments: it reads the configuration of the working
// directory. Only "--help" and "--version", as the first argument, are
// answered instead of a run; they read and write no file. Any other argument
// is ignored.
#include <string>
#include <string_view>

#include <unistd.h>

#include "common/console.h"
#include "driver/detector.h"

#ifndef TD_VERSION
#define TD_VERSION "unknown"
#endif

namespace {

constexpr std::string_view kUsage =
    "Usage: threshold-detector\n"
    "Counts, for every run of a daily weather ensemble and every calendar month,\n"
    "the days that pass three threshold conditions, and sums by how much.\n"
    "It takes no arguments. In the working directory it reads the configuration\n"
    "TAV_WG_dly_TD_ini.txt and the data file that it names, and writes six\n"
    "result files named from the configuration: a count and a sum file per\n"
    "condition set, each with a line per run, the ensemble mean and the SD.\n"
    "Exit status: 0 done, 1 memory, 2 configuration, 3 data file, 4 result file,\n"
    "5 processor time limit (ulimit -t).\n"
    "  --help     this text\n"
    "  --version  the version\n"
    "Reference: man threshold-detector";

// Writes the answer to "--help" or "--version" with its line break: 0, or
// 1 where standard output did not take it whole (closed, or a full disk),
// so that a script never takes a lost answer for one.
int answer(std::string_view text) {
  std::string line(text);
  line += '\n';
  int error = 0;
  return td::write_all(STDOUT_FILENO, line.data(), line.size(), error) ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
  if (argc > 1) {
    const std::string_view arg = argv[1];
    if (arg == "--help") return answer(kUsage);
    if (arg == "--version") return answer("threshold-detector " TD_VERSION);
  }
  return td::run_detector();
}
