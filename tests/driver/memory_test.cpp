// Memory running out anywhere in a whole run of the built program: every
// allocation failed in turn (a preloaded shim), and address-space limits in
// small steps. Each run ends with the allocation message and status 1, or
// runs to its normal end where the failed allocation was one it can do
// without; either way every result file is as the whole run left it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "support/console.h"
#include "support/files.h"

namespace td {
namespace {

using testing_support::ChildRun;
using testing_support::ChildSetup;
using testing_support::entries_of;
using testing_support::kUnderEmulator;
using testing_support::program_command;
using testing_support::read_file;
using testing_support::run_program;
using testing_support::ScratchDir;
using testing_support::write_file;

constexpr const char* kStart = "Runnning threshold detector...please wait\n";
constexpr const char* kNoMemory = "Error allocating memory. Quiting\n";

// The sanitizers take malloc for themselves (no shim is built with them) and
// reserve more address space than any limit tried here.
#ifdef TD_FAIL_ALLOC_SHIM
constexpr const char* kShim = TD_FAIL_ALLOC_SHIM;
#else
constexpr const char* kShim = nullptr;
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// A full-size ensemble (outside the working directory, which then holds only
// the configuration and the results) and the results of a whole run.
struct FullRun {
  ScratchDir data;
  ScratchDir work;
  std::map<std::string, std::string> whole; // the working directory after a whole run

  bool make() {
    const std::string gen = program_command(TD_GENERATOR_EXE, {"--seed", "11", data / "ensemble.txt"});
    if (std::system(gen.c_str()) != 0) return false;
    std::string config = read_file(std::string(TD_SOURCE_DIR) + "/examples/TAV_WG_dly_TD_ini.txt");
    config.replace(0, config.find_first_of(" \n"), data / "ensemble.txt");
    write_file(work / "TAV_WG_dly_TD_ini.txt", config);
    const ChildRun run = run_program(TD_DETECTOR_EXE, work);
    whole = entries_of(work.path);
    return run.status == 0 && run.out == kStart && whole.size() == 7;
  }
};

// How a run under a memory shortage ended.
enum class Outcome { no_memory, whole_run, not_started, fault };

Outcome judge(const ChildRun& run, const FullRun& full) {
  if (!run.err.empty() || entries_of(full.work.path) != full.whole) return Outcome::fault;
  if (run.status == 1 && (run.out == kNoMemory || run.out == std::string(kStart) + kNoMemory))
    return Outcome::no_memory;
  if (run.status == 0 && run.out == kStart) return Outcome::whole_run;
  return Outcome::fault;
}

std::string describe(const ChildRun& run) {
  return "status " + std::to_string(run.status) + ", output \"" + run.out + "\", errors \"" + run.err + "\"";
}

TEST(Memory, EveryAllocationOfAWholeRunFailedInTurn) {
  if (kShim == nullptr)
    GTEST_SKIP() << "no allocation shim in this build: the sanitizers take malloc for themselves";
  FullRun full;
  ASSERT_TRUE(full.make());
  ScratchDir counter;
  ChildSetup counting;
  counting.env = {std::string("LD_PRELOAD=") + kShim, "TD_COUNT_ALLOCATIONS=" + (counter / "n")};
  ASSERT_EQ(judge(run_program(TD_DETECTOR_EXE, full.work, counting), full), Outcome::whole_run);
  const long allocations = std::atol(read_file(counter / "n").c_str());
  ASSERT_GT(allocations, 0);

  std::map<Outcome, int> seen;
  for (long n = 1; n <= allocations; ++n) {
    ChildSetup setup;
    setup.env = {std::string("LD_PRELOAD=") + kShim, "TD_FAIL_ALLOCATION=" + std::to_string(n)};
    const ChildRun run = run_program(TD_DETECTOR_EXE, full.work, setup);
    const Outcome o = judge(run, full);
    ++seen[o];
    ASSERT_NE(o, Outcome::fault) << "allocation " << n << " of " << allocations
                                 << " failed: " << describe(run);
  }
  std::printf("%ld allocations: %d ended with the allocation message, %d ran to the normal end\n",
              allocations, seen[Outcome::no_memory], seen[Outcome::whole_run]);
  EXPECT_GT(seen[Outcome::no_memory], 0);
}

TEST(Memory, AddressSpaceLimitsInSmallSteps) {
  if (kSanitized) GTEST_SKIP() << "the sanitizers reserve more address space than any limit tried here";
  if (kUnderEmulator)
    GTEST_SKIP()
        << "under qemu-user the limit would bind the emulator, which reserves far more address space "
           "than any limit tried here, and not the program";
  FullRun full;
  ASSERT_TRUE(full.make());
  std::map<Outcome, int> seen;
  // From where the program cannot even be loaded to where a whole run
  // needs no more, in steps of 64 KiB.
  constexpr long kStep = 64 * 1024;
  int whole_in_a_row = 0;
  long limit = 2 * 1024 * 1024;
  for (; limit <= 256L * 1024 * 1024 && whole_in_a_row < 16; limit += kStep) {
    ChildSetup setup;
    setup.address_space = limit;
    const ChildRun run = run_program(TD_DETECTOR_EXE, full.work, setup);
    Outcome o = judge(run, full);
    // The loader's own failure, before the program starts (its message is
    // the loader's, on standard error).
    if (o == Outcome::fault && run.status == 127 && run.out.empty() &&
        entries_of(full.work.path) == full.whole)
      o = Outcome::not_started;
    ++seen[o];
    whole_in_a_row = o == Outcome::whole_run ? whole_in_a_row + 1 : 0;
    ASSERT_NE(o, Outcome::fault) << "address space " << limit << ": " << describe(run);
  }
  std::printf(
      "address space up to %ld KiB: %d not loaded, %d ended with the allocation message, %d whole runs\n",
      limit / 1024, seen[Outcome::not_started], seen[Outcome::no_memory], seen[Outcome::whole_run]);
  EXPECT_GT(seen[Outcome::no_memory], 0);
  EXPECT_EQ(whole_in_a_row, 16);
}

} // namespace
} // namespace td

// One endless word: the configuration and the data file's faults keep only
// the start of a word, so a run needs no more memory whatever a word's
// length. Each file here holds a word far longer than the address space the
// program is given.
namespace td {
namespace {

TEST(Memory, LongWordsInASmallAddressSpace) {
  if (kSanitized) GTEST_SKIP() << "the sanitizers reserve more address space than the limit tried here";
  constexpr std::size_t kWord = 32u << 20;
  constexpr long kLimit = 16L << 20;
  const std::string nine = "error on line 5 of ini file\nerror on line 12 of ini file\n"
                           "error on line 19 of ini file\nerror on line 9 of ini file\n"
                           "error on line 16 of ini file\nerror on line 23 of ini file\n"
                           "error on line 6 of ini file\nerror on line 13 of ini file\n"
                           "error on line 20 of ini file\n";
  const std::string sets = " 2 GT 30 FALSE 0 LT 0.5 1 LT 0 FALSE 0 GT 0 2 GT 25 TRUE 0 LT 0.5\n";
  const std::string record = "1981 7 1 1 1 0 12 31 0 0 0 0 0 0 0\n";
  std::string nuls;
  for (int i = 0; i < 10; ++i) nuls += "\\x00";
  const struct {
    const char* what;
    std::string config; // empty: a link to /dev/zero
    std::string data;
    int status;
    std::string out;
  } cases[] = {
      {"a configuration that is a link to /dev/zero", "", "", 2,
       nine + "Error reading ini file: the file is not text: data file name (item 1 of 23) holds \"" + nuls +
           "\"\n"},
      {"a result prefix of 32 MiB", "data.txt " + std::string(kWord, 'p') + sets, "", 2,
       nine + "Error reading ini file: result prefix (item 2 of 23) is longer than 4096 bytes: \"" +
           std::string(40, 'p') + "\"\n"},
      {"a first value of 1981. and 32 MiB of zeros", "data.txt R" + sets, "1981." + std::string(kWord, '0'),
       3,
       "Error reading data file data.txt: run 1, day 1: field 1 (first integer) is not a whole number: found "
       "\"1981." +
           std::string(35, '0') + "\"\n"},
      {"a word of 32 MiB after the first records", "data.txt R" + sets,
       record + record + "1981 7 1 1 1 " + std::string(kWord, 'x'), 3,
       "Error reading data file data.txt: run 1, day 3: field 6 (RN) is not a number: found \"" +
           std::string(40, 'x') + "\"\n"},
      {"32 MiB of digits in a value", "data.txt R" + sets, record + "1981 7 1 1 1 " + std::string(kWord, '7'),
       3,
       "Error reading data file data.txt: run 1, day 2: field 6 (RN) is out of range: found \"" +
           std::string(40, '7') + "\"\n"},
      {"a decimal comma and 32 MiB of digits", "data.txt R" + sets,
       record + "1981 7 1 1 1 12," + std::string(kWord, '5'), 3,
       "Error reading data file data.txt: run 1, day 2: field 6 (RN) holds a decimal comma: \"12," +
           std::string(37, '5') + "\"\n"},
  };
  for (const auto& c : cases) {
    ScratchDir dir;
    if (c.config.empty())
      ASSERT_EQ(::symlink("/dev/zero", (dir / "TAV_WG_dly_TD_ini.txt").c_str()), 0);
    else
      write_file(dir / "TAV_WG_dly_TD_ini.txt", c.config);
    if (!c.data.empty()) write_file(dir / "data.txt", c.data);
    ChildSetup setup;
    setup.address_space = kLimit;
    const ChildRun run = run_program(TD_DETECTOR_EXE, dir, setup);
    EXPECT_EQ(run.status, c.status) << c.what;
    EXPECT_EQ(run.out, kStart + c.out) << c.what;
    EXPECT_EQ(run.err, "") << c.what;
  }
}

} // namespace
} // namespace td
