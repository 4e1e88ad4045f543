// The program's arguments: "--help" and "--version" are answered without a
// run and touch no file; anything else is ignored, and the detector runs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "support/console.h"
#include "support/files.h"

namespace td {
namespace {

using testing_support::ChildRun;
using testing_support::entries_of;
using testing_support::run_child;
using testing_support::ScratchDir;
using testing_support::write_file;

ChildRun run_with(const ScratchDir& dir, const char* arg) {
  return run_child(dir, {}, [arg] {
    testing_support::exec_program(TD_DETECTOR_EXE, {arg});
    return 127;
  });
}

TEST(Arguments, HelpAndVersionTouchNoFile) {
  ScratchDir dir;
  // A results directory: a configuration, a data file and an old result file.
  write_file((dir.path / "TAV_WG_dly_TD_ini.txt").string(),
             "data.txt R 2 GT 30.0 FALSE 0 LT 0.5 2 GT 25.0 TRUE 0 LT 0.5 "
             "1 LT 0.0 FALSE 0 LT 0.5\n");
  write_file((dir.path / "data.txt").string(), "1981 1 1 0 0 0 1 2 3 4 5 6 7 8 9\n");
  write_file((dir.path / "R_Tmax_GT30.0_count_results.csv").string(), "earlier results\n");
  const auto before = entries_of(dir.path);

  const ChildRun help = run_with(dir, "--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("Usage: threshold-detector\n", 0), 0u) << help.out;
  EXPECT_NE(help.out.find("man threshold-detector"), std::string::npos) << help.out;
  EXPECT_EQ(help.err, "");

  const ChildRun version = run_with(dir, "--version");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "threshold-detector " TD_VERSION "\n");
  EXPECT_EQ(version.err, "");

  EXPECT_EQ(entries_of(dir.path), before);
}

TEST(Arguments, AnAnswerThatCannotBeWrittenFails) {
  ScratchDir dir;
  for (const char* arg : {"--help", "--version"}) {
    const ChildRun run = run_child(dir, {}, [arg] {
      const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
      if (full < 0 || ::dup2(full, STDOUT_FILENO) < 0) return 126;
      testing_support::exec_program(TD_DETECTOR_EXE, {arg});
      return 127;
    });
    EXPECT_EQ(run.status, 1) << arg;
  }
}

TEST(Arguments, OtherArgumentsAreIgnored) {
  // No configuration here: a run says so, whatever the argument.
  for (const char* arg : {"-h", "--helpx", "version", ""}) {
    ScratchDir dir;
    const ChildRun run = run_with(dir, arg);
    EXPECT_EQ(run.status, 2) << arg;
    EXPECT_EQ(run.out.rfind("Runnning threshold detector...please wait\nError opening ini file\n", 0), 0u)
        << arg << ": " << run.out;
  }
}

} // namespace
} // namespace td
