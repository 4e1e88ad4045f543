// Compressed data files in whole runs: the results of the plain file, or
// one line naming the format and the fault, and no earlier result lost;
// memory running out inside a decompressor ends like anywhere else.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "support/compress.h"
#include "support/console.h"
#include "support/files.h"

namespace td {
namespace {

using testing_support::ChildRun;
using testing_support::ChildSetup;
using testing_support::compressed;
using testing_support::entries_of;
using testing_support::read_file;
using testing_support::run_detector_in;
using testing_support::run_program;
using testing_support::ScratchDir;
using testing_support::write_file;

constexpr const char* kStart = "Runnning threshold detector...please wait\n";
constexpr const char* kHeader = ",1,2,3,4,5,6,7,8,9,10,11,12\r\n";
constexpr const char* kHot = "R_Tmax_GT30.0_count_results.csv"; // set 1's count file
const std::string kConfig = "data.txt R 2 GT 30 FALSE 0 LT 0.5 1 LT 0 FALSE 0 GT 0 2 GT 25 TRUE 0 LT 0.5\n";
const std::string kOld = "earlier results\r\n";
const std::string kRunLine = "0,0,0,0,0,0,3,0,0,0,0,0,\r\n";
const std::string kWhole = std::string(kHeader) + "1," + kRunLine + "2," + kRunLine + "mean," + kRunLine +
                           "SD,0,0,0,0,0,0,0,0,0,0,0,0,\r\n";

std::string records(int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += "1981 7 1 1 1 0 12 31 0 0 0 0 0 0 0\n";
  return out;
}

// The first bytes of a file of format c, enough to tell it, and no more.
std::string magic_only(Compression c) {
  switch (c) {
  case Compression::gzip: return std::string("\x1f\x8b\x08\x00\x00\x00", 6);
  case Compression::zstd: return std::string("\x28\xb5\x2f\xfd\x01\x02", 6);
  case Compression::xz:
    return std::string("\xfd"
                       "7zXZ\0",
                       6);
  case Compression::none: break;
  }
  return {};
}

TEST(Compressed, WholeRunsAndFaultsOfEveryFormat) {
  struct Case {
    const char* what;
    Compression format;
    std::function<std::string(Compression)> data;
    int status;
    std::string message; // after the start-up line; "F" stands for the format's name
    std::string hot_file;
  };
  const auto pack = [](const std::string& text) {
    return [text](Compression c) { return compressed(c, text); };
  };
  // Four records in a stream of their own, then one that stops after its first bytes.
  const auto cut_in_run_2 = [](Compression c) {
    return compressed(c, records(4)) + compressed(c, records(2)).substr(0, 7);
  };
  const std::string run_1 = std::string(kHeader) + "1," + kRunLine;
  const std::string at_run_2 = "Error reading data file data.txt: run 2, day 2: the F data is ";
  const Case cases[] = {
      {"whole", Compression::gzip, pack(records(6)), 0, "", kWhole},
      {"whole", Compression::zstd, pack(records(6)), 0, "", kWhole},
      {"whole", Compression::xz, pack(records(6)), 0, "", kWhole},
      {"a byte order mark inside", Compression::zstd, pack("\xef\xbb\xbf" + records(6)), 0, "", kWhole},
      {"two streams", Compression::xz,
       [](Compression c) { return compressed(c, records(2)) + compressed(c, records(4)); }, 0, "", kWhole},
      {"cut in the first record", Compression::gzip,
       [](Compression c) { return compressed(c, records(6)).substr(0, 12); }, 3,
       "Error reading data file data.txt: run 1, day 1: the F data is cut short\n", kOld},
      {"cut in the first record", Compression::xz,
       [](Compression c) { return compressed(c, records(6)).substr(0, 30); }, 3,
       "Error reading data file data.txt: run 1, day 1: the F data is cut short\n", kOld},
      {"cut in run 2", Compression::gzip, cut_in_run_2, 3, at_run_2 + "cut short\n", run_1},
      {"cut in run 2", Compression::zstd, cut_in_run_2, 3, at_run_2 + "cut short\n", run_1},
      {"cut in run 2", Compression::xz, cut_in_run_2, 3, at_run_2 + "cut short\n", run_1},
      {"not gzip after the first stream", Compression::gzip,
       [](Compression c) { return compressed(c, records(4)) + "1981 7 1 1 1 0 12 31 0 0 0 0 0 0 0\n"; }, 3,
       at_run_2 + "damaged: incorrect header check\n", run_1},
      {"damaged in the first frame", Compression::zstd,
       [](Compression c) {
         std::string z = compressed(c, records(6));
         z[4] = '\xff'; // the frame header's descriptor: reserved bits set
         return z;
       },
       3,
       "Error reading data file data.txt: run 1, day 1: the F data is damaged: Unsupported frame parameter\n",
       kOld},
  };
  for (const Case& c : cases) {
    const std::string name = compression_name(c.format);
    const std::string where = name + ", " + c.what;
    std::string message = c.message;
    std::string hot = c.hot_file;
    int status = c.status;
    if (!compression_built(c.format)) {
      status = 3;
      message = "Error opening data file data.txt: is compressed with F, which this build cannot read\n";
      hot = kOld;
    }
    if (const auto f = message.find("the F "); f != std::string::npos) message.replace(f + 4, 1, name);
    if (const auto f = message.find("with F,"); f != std::string::npos) message.replace(f + 5, 1, name);
    ScratchDir dir;
    write_file(dir / "TAV_WG_dly_TD_ini.txt", kConfig);
    write_file(dir / "data.txt", compression_built(c.format) ? c.data(c.format) : magic_only(c.format));
    write_file(dir / kHot, kOld);
    const auto before = entries_of(dir.path);
    std::string console;
    EXPECT_EQ(run_detector_in(dir, {2, 3}, console), status) << where;
    EXPECT_EQ(console, kStart + message) << where;
    EXPECT_EQ(read_file(dir / kHot), hot) << where;
    if (hot == kOld) {
      EXPECT_EQ(entries_of(dir.path), before) << where;
    }
  }
}

// A file under /proc has no size; it is read all the same.
TEST(Compressed, ProcFilesAreReadNotJudgedByTheirSize) {
  ScratchDir dir;
  write_file(dir / "TAV_WG_dly_TD_ini.txt", "/proc/version" + kConfig.substr(8));
  std::string console;
  EXPECT_EQ(run_detector_in(dir, {2, 3}, console), 3);
  EXPECT_EQ(console.rfind(std::string(kStart) + "Error reading data file /proc/version: run 1, day 1: ", 0),
            0u)
      << console;
}

#ifdef TD_FAIL_ALLOC_SHIM
constexpr const char* kShim = TD_FAIL_ALLOC_SHIM;
#else
constexpr const char* kShim = nullptr;
#endif

// Every allocation of a run on a compressed file failed in turn, those of
// the decompressors included: each run ends with the allocation message or
// as the run without a failure did, and leaves the directory as it did.
TEST(Compressed, EveryAllocationFailedInTurn) {
  if (kShim == nullptr)
    GTEST_SKIP() << "no allocation shim in this build: the sanitizers take malloc for themselves";
  for (const Compression c : testing_support::built_formats()) {
    ScratchDir dir;
    write_file(dir / "TAV_WG_dly_TD_ini.txt", kConfig);
    write_file(dir / "data.txt", compressed(c, records(20)));
    ScratchDir counter;
    ChildSetup counting;
    counting.env = {std::string("LD_PRELOAD=") + kShim, "TD_COUNT_ALLOCATIONS=" + (counter / "n")};
    const ChildRun normal = run_program(TD_DETECTOR_EXE, dir, counting);
    // The program's own dimensions: 20 records end early in run 1.
    ASSERT_EQ(normal.status, 3) << normal.out;
    const auto after = entries_of(dir.path);
    const long allocations = std::atol(read_file(counter / "n").c_str());
    ASSERT_GT(allocations, 0);
    int ended = 0;
    for (long n = 1; n <= allocations; ++n) {
      ChildSetup setup;
      setup.env = {std::string("LD_PRELOAD=") + kShim, "TD_FAIL_ALLOCATION=" + std::to_string(n)};
      const ChildRun run = run_program(TD_DETECTOR_EXE, dir, setup);
      const bool no_memory =
          run.status == 1 && (run.out == "Error allocating memory. Quiting\n" ||
                              run.out == std::string(kStart) + "Error allocating memory. Quiting\n");
      ended += no_memory;
      EXPECT_TRUE(no_memory || (run.status == normal.status && run.out == normal.out))
          << compression_name(c) << ", allocation " << n << " of " << allocations << ": status " << run.status
          << ", output " << run.out << run.err;
      EXPECT_EQ(entries_of(dir.path), after) << compression_name(c) << ", allocation " << n;
    }
    EXPECT_GT(ended, 0) << compression_name(c);
  }
}

} // namespace
} // namespace td
