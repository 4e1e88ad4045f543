// Every fault ends with one clear line after the start-up line, a failure
// status, and no earlier result lost.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <grp.h>
#include <map>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "common/console.h"
#include "driver/detector.h"
#include "storage/tables.h"
#include "support/console.h"
#include "support/files.h"

namespace td {
namespace {

using namespace std::string_literals;

using testing_support::ChildSetup;
using testing_support::entries_of;
using testing_support::exists;
using testing_support::read_file;
using testing_support::run_child;
using testing_support::run_detector_in;
using testing_support::ScratchDir;
using testing_support::send_stdout_to_stderr;
using testing_support::write_file;

// The start-up line the detector prints before anything else. Every expected console text is this
// line followed by the case's message, so a case with an empty message expects this line alone.
constexpr const char* kStart = "Runnning threshold detector...please wait\n";
// The header every result file starts with: an empty first cell, then twelve month columns, ending
// in CRLF. A run that stops after writing headers but before finishing a run leaves exactly this
// in kHot, as the "nan in run 1" and processor time cases expect.
constexpr const char* kHeader = ",1,2,3,4,5,6,7,8,9,10,11,12\r\n";
// Each case reads this one file afterwards to tell how far the run got before it stopped.
constexpr const char* kHot = "R_Tmax_GT30.0_count_results.csv"; // set 1's count file in kConfig
// Twenty-three whitespace-separated items: the data file name, the result prefix, then three sets
// of seven items. So the primary code is item 3, the primary comparison item 4 and set 3's
// secondary threshold item 23, as the expected messages number them.
const std::string kConfig = "data.txt R 2 GT 30 FALSE 0 LT 0.5 1 LT 0 FALSE 0 GT 0 2 GT 25 TRUE 0 LT 0.5\n";
// One daily record of fifteen fields. Field 2 (month) is 7, field 6 (RN) is 0 and field 8 (Tmax)
// is 31, which is over set 1's threshold of 30. The expected messages group records three to a
// run, so records(6) makes two whole runs.
const std::string kRecord = "1981 7 1 1 1 0 12 31 0 0 0 0 0 0 0\n";

// n copies of kRecord, with an empty string for n = 0. Cases splice one bad record between such
// blocks to place a fault at a chosen run and day.
std::string records(int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += kRecord;
  return out;
}

// Every run here passes the same {2, 3} that records(6) fills, and returns the exit status with
// the console text collected in `console`.
int run_in(const ScratchDir& dir, std::string& console) { return run_detector_in(dir, {2, 3}, console); }

// One fault scenario. The loop writes `config` as the configuration before calling `prepare`, so
// prepare may remove, replace or overwrite that file.
struct Case {
  // Streamed after every failed expectation so the failing case can be told apart.
  const char* what;
  std::string config;
  std::function<void(const ScratchDir&)> prepare; // data file and anything else
  // The expected exit status. In the cases below, 2 marks configuration faults, 3 data file
  // faults, 4 result file faults and 0 a whole run.
  int status;
  std::string message;    // the line after the start-up line
  std::string hot_file;   // what kHot holds afterwards
  // Needed only where hot_file is not kOld but the directory must still be left alone, as when the
  // result name is the data file itself.
  bool unchanged = false; // no entry of the directory changed (implied by hot_file == kOld)
};

// Planted in kHot (and in locked files) before a run. Finding it there afterwards shows that the
// run neither created nor overwrote the file.
const std::string kOld = "earlier results\r\n";

// Locks held on behalf of "another run" until the case is over.
std::vector<int> g_held_locks;

// Creates `path` holding kOld and takes an exclusive flock on it. The descriptor stays open in
// g_held_locks, so the lock outlasts this call until release_locks closes it.
void hold_lock(const std::string& path) {
  write_file(path, kOld);
  // O_CLOEXEC keeps any program this process execs from inheriting the descriptor, and with it the
  // lock.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  // LOCK_NB makes the case fail at once, instead of hanging, if the file is already locked.
  ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
  g_held_locks.push_back(fd);
}

// Closing each descriptor drops its flock. Clearing the vector stops a later case from closing the
// same numbers again after they have been reused.
void release_locks() {
  for (const int fd : g_held_locks) ::close(fd);
  g_held_locks.clear();
}

// Nine fixed lines that several configuration faults print ahead of their final line: a missing
// file, a directory, a link loop, UTF-16 text and a comment line.
const std::string kNineLines = "error on line 5 of ini file\nerror on line 12 of ini file\n"
                               "error on line 19 of ini file\nerror on line 9 of ini file\n"
                               "error on line 16 of ini file\nerror on line 23 of ini file\n"
                               "error on line 6 of ini file\nerror on line 13 of ini file\n"
                               "error on line 20 of ini file\n";
// The 21 set items of kConfig with a leading space. A case can then vary only the data file name
// and the prefix, as in "/dev/null R" + kSets.
const std::string kSets = " 2 GT 30 FALSE 0 LT 0.5 1 LT 0 FALSE 0 GT 0 2 GT 25 TRUE 0 LT 0.5";

// What kHot holds after a whole run of kConfig on records(6).
const std::string kHotResult = std::string(kHeader) + "1,0,0,0,0,0,0,3,0,0,0,0,0,\r\n" +
                               "2,0,0,0,0,0,0,3,0,0,0,0,0,\r\n" + "mean,0,0,0,0,0,0,3,0,0,0,0,0,\r\n" +
                               "SD,0,0,0,0,0,0,0,0,0,0,0,0,\r\n";

// Another process opens `path` 0.3 s from now, writes `text` to it and
// ends; it is nobody's child to wait for.
void write_late(const std::string& path, const std::string& text) {
  // The first fork makes an intermediate child. That child forks the writer and exits at once, so
  // the waitpid below returns without waiting out the 0.3 s.
  const pid_t pid = testing_support::fork_child();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // In the grandchild: the sleep lets the detector reach its own open of the FIFO first.
    if (testing_support::fork_child() == 0) {
      ::usleep(300000);
      // Opening a FIFO for writing without O_NONBLOCK blocks until a reader has it open, so the
      // text goes out only once the detector opens the file.
      const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
      int error = 0;
      ::_exit(fd >= 0 && write_all(fd, text.data(), text.size(), error) ? 0 : 1);
    }
    ::_exit(0);
  }
  // Reaps only the intermediate child. The writer is reparented and runs on while the detector
  // waits on the FIFO.
  int status = 0;
  ::waitpid(pid, &status, 0);
}

// Each case runs in a fresh ScratchDir. The loop checks the exit status, the exact console text,
// kHot's contents and line lengths, and it compares directory entries wherever kHot should be
// untouched.
TEST(Faults, OneLineAStatusAndNothingLost) {
  // Builds a prepare step that writes `text` as data.txt and plants kOld in kHot. `text` is
  // captured by value so that the returned lambda owns its copy.
  const auto data = [](std::string text) {
    return [text](const ScratchDir& d) {
      write_file(d / "data.txt", text);
      write_file(d / kHot, kOld);
    };
  };
  // Three hundred characters, so that the result name of 330 characters must be shortened in the
  // message.
  const std::string long_prefix(300, 'p');
  const Case cases[] = {
      {"no configuration file", "",
       [](const ScratchDir& d) {
         // Removes the configuration the loop has just written, so the open fails with no such
         // file.
         std::filesystem::remove(d / "TAV_WG_dly_TD_ini.txt");
         write_file(d / kHot, kOld);
       },
       2,
       "Error opening ini file\nerror on line 5 of ini file\nerror on line 12 of ini file\n"
       "error on line 19 of ini file\nerror on line 9 of ini file\nerror on line 16 of ini file\n"
       "error on line 23 of ini file\nerror on line 6 of ini file\nerror on line 13 of ini file\n"
       "error on line 20 of ini file\n"
       "Error opening ini file TAV_WG_dly_TD_ini.txt in $DIR: No such file or directory\n",
       kOld},
      {"faulty keywords", "data.txt R 2 gt 30 FALSE 0 LT 0.5 1 LT 0 FALSE 0 GT 0 2 GT 25 True 0 LT 0.5",
       data(records(6)), 2,
       "error on line 5 of ini file\nerror on line 20 of ini file\n"
       "Error in ini file: set 1 primary comparison (item 4 of 23) is \"gt\", not GT or LT\n",
       kOld},
      {"last threshold not a number",
       "data.txt R 2 GT 30 FALSE 0 LT 0.5 1 LT 0 FALSE 0 GT 0 2 GT 25 TRUE 0 LT x", data(records(6)), 2,
       "Error reading ini file: set 3 secondary threshold (item 23 of 23) is not a number: found \"x\"\n",
       kOld},
      {"primary code out of range",
       "data.txt R 12 GT 30 FALSE 0 LT 0.5 1 LT 0 FALSE 0 GT 0 2 GT 25 TRUE 0 LT 0.5", data(records(6)), 2,
       "Error in ini file: set 1 primary code (item 3 of 23) is 12, not a variable code (0 to 9)\n", kOld},
      {"clashing names", "data.txt R 2 GT 30 FALSE 0 LT 0.5 1 LT 0 FALSE 0 GT 0 2 GT 30.04 FALSE 0 LT 0.5",
       data(records(6)), 2,
       "Error in ini file: sets 1 and 3 differ but both name their results R_Tmax_GT30.0_count_results.csv\n",
       kOld},
      {"missing data file", kConfig, [](const ScratchDir& d) { write_file(d / kHot, kOld); }, 3,
       "Error opening data file data.txt: No such file or directory\n", kOld},
      {"a data file compressed after the configuration named it", kConfig,
       [](const ScratchDir& d) {
         // Only the empty data.txt.gz exists. The message names it as the entry found in the
         // directory.
         write_file(d / "data.txt.gz", "");
         write_file(d / kHot, kOld);
       },
       3,
       "Error opening data file data.txt: No such file or directory (the directory holds \"data.txt.gz\")\n",
       kOld},
      {"data file is a directory", kConfig,
       [](const ScratchDir& d) {
         // A directory stands at the data file's name. The run must report it while opening, not
         // while reading.
         std::filesystem::create_directory(d / "data.txt");
         write_file(d / kHot, kOld);
       },
       3, "Error opening data file data.txt: is a directory\n", kOld},
      {"empty data file", kConfig, data(""), 3, "Error opening data file data.txt: is empty\n", kOld},
      {"data ends early in run 2", kConfig, data(records(4) + "1981 7 1 1"), 3,
       "Error reading data file data.txt: run 2, day 2: the file ends early, at field 5 (fifth integer)\n",
       std::string(kHeader) + "1,0,0,0,0,0,0,3,0,0,0,0,0,\r\n"},
      {"nan in run 1", kConfig, data(records(1) + "1981 7 1 1 1 0 12 nan 0 0 0 0 0 0 0\n" + records(4)), 3,
       "Error reading data file data.txt: run 1, day 2: field 8 (Tmax) is not a number: found \"nan\"\n",
       kHeader},
      {"month 13", kConfig, data(records(3) + "1981 13 1 1 1 0 12 31 0 0 0 0 0 0 0\n" + records(2)), 3,
       "Error reading data file data.txt: run 2, day 1: the month 13 is outside 1 to 12\n",
       std::string(kHeader) + "1,0,0,0,0,0,0,3,0,0,0,0,0,\r\n"},
      {"prefix in a missing directory",
       "data.txt nodir/R 2 GT 30 FALSE 0 LT 0.5 1 LT 0 FALSE 0 GT 0 2 GT 25 TRUE 0 LT 0.5", data(records(6)),
       4, "Error creating result file nodir/R_Tmax_GT30.0_count_results.csv: No such file or directory\n",
       kOld},
      {"name too long", "data.txt R 2 GT 30 FALSE 0 LT 0.5 1 LT 0 FALSE 0 GT 0 2 GT 25 TRUE 0 LT 0.5",
       [long_prefix](const ScratchDir& d) {
         // The configuration is rewritten below, so the case's own config string is replaced
         // before the run.
         write_file(d / "data.txt", records(6));
         write_file(d / kHot, kOld);
         // Worked number: the name is 300 p plus the 30-character
         // "_Tmax_GT30.0_count_results.csv". The message keeps the first 98 and the last 99
         // characters (69 p plus the suffix) around "...", which makes 98 + 3 + 99 = 200.
         write_file(d / "TAV_WG_dly_TD_ini.txt",
                    "data.txt " + long_prefix +
                        " 2 GT 30 FALSE 0 LT 0.5 1 LT 0 FALSE 0 GT 0 2 GT 25 TRUE 0 LT 0.5");
       },
       4,
       // Names in messages keep their start and end, 200 characters in all.
       "Error creating result file " + std::string(98, 'p') + "..." + std::string(69, 'p') +
           "_Tmax_GT30.0_count_results.csv: File name too long\n",
       kOld},
      {"full disk", kConfig,
       [](const ScratchDir& d) {
         write_file(d / "data.txt", records(6));
         // Writes to /dev/full fail with ENOSPC. kHot is expected to end up holding its header
         // only, so it has been rewritten by the time this second result file fails.
         std::filesystem::create_symlink("/dev/full", d / "R_Tmin_LT0.0_count_results.csv");
         write_file(d / kHot, kOld);
       },
       4, "Error writing result file R_Tmin_LT0.0_count_results.csv: No space left on device\n", kHeader},
      {"a result name that is the data file",
       "R_Tmax_GT30.0_count_results.csv R 2 GT 30 FALSE 0 LT 0.5 1 LT 0 FALSE 0 GT 0 2 GT 25 TRUE 0 LT 0.5",
       [](const ScratchDir& d) { write_file(d / kHot, records(6)); }, 4,
       "Error creating result file R_Tmax_GT30.0_count_results.csv: it is the data file\n", records(6), true},
      // A NUL would end all six names at the same byte when they are opened.
      {"NUL byte in the prefix", "data.txt R\0X"s + kSets, data(records(6)), 2,
       "Error in ini file: result prefix (item 2 of 23) holds a byte that cannot stand in a file name: "
       "\"R\\x00X\"\n",
       kOld},
      {"NUL byte in the data file name", "data.txt\0x R"s + kSets, data(records(6)), 2,
       "Error in ini file: data file name (item 1 of 23) holds a byte that cannot stand in a file name: "
       "\"data.txt\\x00x\"\n",
       kOld},
      {"a result name is a symbolic link to another", kConfig,
       [data](const ScratchDir& d) {
         // Reuses `data`, then makes the set 1 sum name a symbolic link to kHot, so two result
         // names reach one file.
         data(records(6))(d);
         std::filesystem::create_symlink(kHot, d / "R_Tmax_GT30.0_sum_results.csv");
       },
       4,
       "Error creating result file R_Tmax_GT30.0_sum_results.csv: it is the same file as "
       "R_Tmax_GT30.0_count_results.csv\n",
       kOld},
      {"a result name is a hard link to another", kConfig,
       [data](const ScratchDir& d) {
         data(records(6))(d);
         // A hard link gives set 3's count name the same file as kHot under a different name.
         std::filesystem::create_hard_link(d / kHot, d / "R_Tmax_GT25.0_count_2nd_cond_RN_LT0.5_results.csv");
       },
       4,
       "Error creating result file R_Tmax_GT25.0_count_2nd_cond_RN_LT0.5_results.csv: it is the same file as "
       "R_Tmax_GT30.0_count_results.csv\n",
       kOld},
      {"a result name is the configuration file", kConfig,
       [data](const ScratchDir& d) {
         data(records(6))(d);
         // The set 2 sum name becomes a second name for the configuration file itself.
         std::filesystem::create_hard_link(d / "TAV_WG_dly_TD_ini.txt", d / "R_Tmin_LT0.0_sum_results.csv");
       },
       4,
       "Error creating result file R_Tmin_LT0.0_sum_results.csv: it is the configuration file "
       "TAV_WG_dly_TD_ini.txt\n",
       kOld},
      {"a FIFO that no program reads", kConfig,
       [data](const ScratchDir& d) {
         data(records(6))(d);
         // Nothing opens this FIFO for reading. The expected message shows that the run reports
         // this rather than waiting for a reader.
         ASSERT_EQ(::mkfifo((d / "R_Tmin_LT0.0_count_results.csv").c_str(), 0644), 0);
       },
       4, "Error creating result file R_Tmin_LT0.0_count_results.csv: it is a FIFO with no reader\n", kOld},
      // A reader of a FIFO waits for its writer, however late it comes.
      {"a data file that is a FIFO whose writer comes late", kConfig,
       [](const ScratchDir& d) {
         // The data file is a FIFO, and write_late feeds it records(6) 0.3 s later. The result
         // must match a whole ordinary run.
         ASSERT_EQ(::mkfifo((d / "data.txt").c_str(), 0644), 0);
         write_file(d / kHot, kOld);
         write_late(d / "data.txt", records(6));
       },
       0, "", kHotResult},
      {"a configuration that is a FIFO whose writer comes late", kConfig,
       [data](const ScratchDir& d) {
         data(records(6))(d);
         // The configuration must be removed before mkfifo, which fails when the name already
         // exists.
         std::filesystem::remove(d / "TAV_WG_dly_TD_ini.txt");
         // A FIFO takes the configuration's name. Its contents come late from write_late and must
         // give the same result as kConfig read from a plain file.
         ASSERT_EQ(::mkfifo((d / "TAV_WG_dly_TD_ini.txt").c_str(), 0644), 0);
         write_late(d / "TAV_WG_dly_TD_ini.txt", kConfig);
       },
       0, "", kHotResult},
      {"another run writes a result file", kConfig,
       [data](const ScratchDir& d) {
         data(records(6))(d);
         // hold_lock puts kOld in set 3's sum file and keeps it locked, so the run must refuse
         // that name.
         hold_lock(d / "R_Tmax_GT25.0_sum_2nd_cond_RN_LT0.5_results.csv");
       },
       4,
       "Error creating result file R_Tmax_GT25.0_sum_2nd_cond_RN_LT0.5_results.csv: another run is writing "
       "it\n",
       kOld},
      // Four files are made before the fifth fails, one through a link to a
      // missing file: all go again, and the link stays.
      {"a link to a missing file, then a name that cannot be opened", kConfig,
       [data](const ScratchDir& d) {
         data(records(6))(d);
         // The set 2 count name is a dangling symbolic link. Because kHot stays kOld, the loop's
         // entry comparison applies, so the run must remove what it made and leave no
         // elsewhere.csv behind.
         std::filesystem::create_symlink("elsewhere.csv", d / "R_Tmin_LT0.0_count_results.csv");
         // A directory at the set 2 sum name makes its open fail with EISDIR.
         std::filesystem::create_directory(d / "R_Tmin_LT0.0_sum_results.csv");
       },
       4, "Error creating result file R_Tmin_LT0.0_sum_results.csv: Is a directory\n", kOld},
      {"a data file of white space only", kConfig, data(" \n\t\r\n  "), 3,
       "Error reading data file data.txt: run 1, day 1: the file ends early, at field 1 (first integer)\n",
       kOld},
      // Emptiness is told by reading, not by the size: no device has one.
      {"/dev/null as the data file", "/dev/null R" + kSets, data(""), 3,
       "Error opening data file /dev/null: is empty\n", kOld},
      {"a bad first record", kConfig, data("1981 x 1 1 1 0 12 31 0 0 0 0 0 0 0\n" + records(5)), 3,
       "Error reading data file data.txt: run 1, day 1: field 2 (month) is not a number: found \"x\"\n",
       kOld},
      {"the configuration is a directory", "",
       [](const ScratchDir& d) {
         // The configuration name is removed and a directory is made there instead. The message
         // shows the failure is met when reading, not when opening.
         std::filesystem::remove(d / "TAV_WG_dly_TD_ini.txt");
         std::filesystem::create_directory(d / "TAV_WG_dly_TD_ini.txt");
         write_file(d / kHot, kOld);
       },
       2, kNineLines + "Error reading ini file: Is a directory\n", kOld},
      {"a long data file name that is missing", std::string(250, 'a') + " R" + kSets,
       [](const ScratchDir& d) { write_file(d / kHot, kOld); }, 3,
       "Error opening data file " + std::string(98, 'a') + "..." + std::string(99, 'a') +
           ": No such file or directory\n",
       kOld},
      // The fault's text follows the name: the name is shortened further.
      {"a long data file name without a record", std::string(250, 'b') + " R" + kSets,
       [](const ScratchDir& d) {
         // A file of 250 'b' whose only byte is a newline. Its name is cut to 73 + 3 + 74 = 150
         // characters, which leaves room for the fault text after it.
         write_file(d / std::string(250, 'b'), "\n");
         write_file(d / kHot, kOld);
       },
       3,
       "Error reading data file " + std::string(73, 'b') + "..." + std::string(74, 'b') +
           ": run 1, day 1: the file ends early, at field 1 (first integer)\n",
       kOld},
      {"clashing long names",
       "data.txt " + std::string(1000, 'q') +
           " 2 GT 30 FALSE 0 LT 0.5 1 LT 0 FALSE 0 GT 0 2 GT 30.04 FALSE 0 LT 0.5",
       data(records(6)), 2,
       "Error in ini file: sets 1 and 3 differ but both name their results " + std::string(98, 'q') + "..." +
           std::string(69, 'q') + "_Tmax_GT30.0_count_results.csv\n",
       kOld},
      // Mistakes made by hand or on another system: the fixed lines, then one
      // line that names the first thing that went wrong.
      {"a configuration saved with a byte order mark", "\xEF\xBB\xBF" + kConfig, data(records(6)), 0, "",
       kHotResult},
      {"a decimal comma in the last threshold",
       "data.txt R 2 GT 30 FALSE 0 LT 0.5 1 LT 0 FALSE 0 GT 0 2 GT 25 TRUE 0 LT 0,5", data(records(6)), 2,
       "Error in ini file: set 3 secondary threshold (item 23 of 23) holds a decimal comma: \"0,5\"\n", kOld},
      {"a letter O in the last threshold",
       "data.txt R 2 GT 30 FALSE 0 LT 0.5 1 LT 0 FALSE 0 GT 0 2 GT 25 TRUE 0 LT 2O", data(records(6)), 2,
       "Error in ini file: set 3 secondary threshold (item 23 of 23) is a number only in part: \"2O\"\n",
       kOld},
      {"a decimal comma in set 1",
       "data.txt R 2 GT 30,5 FALSE 0 LT 0.5 1 LT 0 FALSE 0 GT 0 2 GT 25 TRUE 0 LT 0.5", data(records(6)), 2,
       "error on line 12 of ini file\nerror on line 19 of ini file\nerror on line 9 of ini file\n"
       "error on line 16 of ini file\nerror on line 23 of ini file\nerror on line 6 of ini file\n"
       "error on line 13 of ini file\nerror on line 20 of ini file\n"
       "Error in ini file: set 1 primary threshold (item 5 of 23) holds a decimal comma: \"30,5\"\n",
       kOld},
      {"a comment line at the top", "# thresholds: days over\n" + kConfig, data(records(6)), 2,
       kNineLines +
           "Error reading ini file: set 1 primary code (item 3 of 23) is not a number: found \"days\"; "
           "the file holds no comments (item 1 is \"#\")\n",
       kOld},
      {"a configuration that is a link to itself", "",
       [](const ScratchDir& d) {
         // The configuration becomes a symbolic link to its own name, so opening it fails with
         // ELOOP.
         std::filesystem::remove(d / "TAV_WG_dly_TD_ini.txt");
         std::filesystem::create_symlink("TAV_WG_dly_TD_ini.txt", d / "TAV_WG_dly_TD_ini.txt");
         write_file(d / kHot, kOld);
       },
       2,
       "Error opening ini file\n" + kNineLines +
           "Error opening ini file TAV_WG_dly_TD_ini.txt in $DIR: Too many levels of symbolic links\n",
       kOld},
      // The name that was meant, where a system that hides extensions added one.
      {"a configuration saved as .txt.txt", "",
       [](const ScratchDir& d) {
         // The configuration exists only under the doubled extension, and the message names that
         // entry.
         std::filesystem::rename(d / "TAV_WG_dly_TD_ini.txt", d / "TAV_WG_dly_TD_ini.txt.txt");
         write_file(d / kHot, kOld);
       },
       2,
       "Error opening ini file\n" + kNineLines +
           "Error opening ini file TAV_WG_dly_TD_ini.txt in $DIR: No such file or directory (the directory "
           "holds "
           "\"TAV_WG_dly_TD_ini.txt.txt\")\n",
       kOld},
      {"a configuration that is a link to a missing file", "",
       [](const ScratchDir& d) {
         std::filesystem::remove(d / "TAV_WG_dly_TD_ini.txt");
         // A dangling link, which the message tells apart from a plain missing file.
         std::filesystem::create_symlink("ini.txt", d / "TAV_WG_dly_TD_ini.txt");
         write_file(d / kHot, kOld);
       },
       2,
       "Error opening ini file\n" + kNineLines +
           "Error opening ini file TAV_WG_dly_TD_ini.txt in $DIR: No such file or directory (it is a "
           "symbolic "
           "link to a missing file)\n",
       kOld},
      // An editor's "Unicode" is UTF-16: every word holds NUL bytes.
      {"a configuration saved as UTF-16",
       "\xFF\xFE"
       "d\0 \0R\0"s,
       data(records(6)), 2,
       kNineLines + "Error reading ini file: the file is UTF-16 text; save it as UTF-8 or ASCII\n", kOld},
      {"a data file saved as UTF-16", kConfig,
       data("\xFF\xFE"
            "1\0009\0"s),
       3,
       "Error reading data file data.txt: run 1, day 1: the file is UTF-16 text: field 1 "
       "(first integer) holds \"\\xff\\xfe1\\x009\\x00\"\n",
       kOld},
      // A no-break space looks like a space but joins two items into one word.
      {"a no-break space between two items",
       "data.txt R 2 GT 30\xC2\xA0"
       "FALSE 0 LT 0.5 1 LT 0 FALSE 0 GT 0 2 GT 25 TRUE 0 LT 0.5",
       data(records(6)), 2,
       "error on line 6 of ini file\nError in ini file: set 1 primary threshold (item 5 of 23) is a number "
       "only in "
       "part: \"30\\xc2\\xa0FALSE\"\n",
       kOld},
      // Terminal escapes in names are shown, not obeyed.
      {"an escape in the data file name", "da\x1b[2Jta.txt R" + kSets, data(records(6)), 3,
       "Error opening data file da\\x1b[2Jta.txt: No such file or directory\n", kOld},
      {"an escape in the prefix", "data.txt no\x1b]0;x\x07/R" + kSets, data(records(6)), 4,
       "Error creating result file no\\x1b]0;x\\x07/R_Tmax_GT30.0_count_results.csv: No such file or "
       "directory\n",
       kOld},
      {"a decimal comma in the data", kConfig,
       data(records(1) + "1981 7 2 1 1 12,5 12 31 0 0 0 0 0 0 0\n" + records(4)), 3,
       "Error reading data file data.txt: run 1, day 2: field 6 (RN) holds a decimal comma: \"12,5\"\n",
       kHeader},
      // The stream reads 1 and then "O" as the next field; the line names the
      // word where it starts.
      {"a letter O in a value", kConfig,
       data(records(1) + "1981 7 2 1 1 1O 12 31 0 0 0 0 0 0 0\n" + records(4)), 3,
       "Error reading data file data.txt: run 1, day 2: field 6 (RN) is a number only in part: \"1O\"\n",
       kHeader},
      {"a data file of comma-separated values", kConfig, data("1981,7,1,1,1,0,12,31,0,0,0,0,0,0,0\n"), 3,
       "Error reading data file data.txt: run 1, day 1: field 1 (first integer) holds values separated by "
       "commas: \"1981,7,1,1,1,0,12,31,0,0,0,0,0,0,0\"\n",
       kOld},
      {"a data file of values separated by semicolons", kConfig,
       data("1981;7;1;1;1;12,5;12;31;0;0;0;0;0;0;0\n"), 3,
       "Error reading data file data.txt: run 1, day 1: field 1 (first integer) holds values separated by "
       "semicolons: \"1981;7;1;1;1;12,5;12;31;0;0;0;0;0;0;0\"\n",
       kOld},
      {"a data file that is not text", kConfig,
       data("\x7f"
            "ELF\x02\x01\x01" +
            std::string(64, '\0') + "\x03\x00>\x00"),
       3,
       "Error reading data file data.txt: run 1, day 1: the file is not text: field 1 (first integer) holds "
       "\"\\x7fELF\\x02\\x01\\x01\\x00\\x00\\x00\\x00\\x00\"\n",
       kOld},
      // The longest lines: a long name, and a long word where a whole number
      // stands, or in a file that is UTF-16.
      {"a long data file name and a UTF-16 word", std::string(250, 'c') + " R" + kSets,
       [](const ScratchDir& d) {
         // UTF-16 data of eight letters. The quoted word stops after "g", so it is cut short
         // within the line limit.
         write_file(d / std::string(250, 'c'), "\xFF\xFE"
                                               "a\0b\0c\0d\0e\0f\0g\0h\0"s);
         write_file(d / kHot, kOld);
       },
       3,
       "Error reading data file " + std::string(73, 'c') + "..." + std::string(74, 'c') +
           ": run 1, day 1: the file is UTF-16 text: field 1 (first integer) holds "
           "\"\\xff\\xfea\\x00b\\x00c\\x00d\\x00e\\x00f\\x00g\"\n",
       kOld},
      {"a long data file name and a long word", std::string(250, 'c') + " R" + kSets,
       [](const ScratchDir& d) {
         // A fourth field of "1." followed by 1000 zeros. The message quotes only "1." and 38
         // zeros, a 40-character word.
         write_file(d / std::string(250, 'c'), "1981 7 1 1." + std::string(1000, '0') + " 1\n");
         write_file(d / kHot, kOld);
       },
       3,
       "Error reading data file " + std::string(73, 'c') + "..." + std::string(74, 'c') +
           ": run 1, day 1: field 4 (fourth integer) is not a whole number: found \"1." +
           std::string(38, '0') + "\"\n",
       kOld},
  };
  // Cases share nothing but g_held_locks, which is emptied after every run.
  for (const Case& c : cases) {
    ScratchDir dir;
    // The configuration is written before `prepare` so that prepare can remove, replace or
    // overwrite it.
    write_file(dir / "TAV_WG_dly_TD_ini.txt", c.config);
    c.prepare(dir);
    // Taken after `prepare`, so the comparison below checks only what the run itself changed.
    const auto before = entries_of(dir.path);
    std::string console;
    EXPECT_EQ(run_in(dir, console), c.status) << c.what;
    // Locks are dropped straight after the run, before kHot is read, and before the next case so
    // that it starts with none held.
    release_locks();
    // Only the first "$DIR" is replaced with the scratch path. Each message holds at most one.
    std::string message = c.message;
    if (const auto at = message.find("$DIR"); at != std::string::npos)
      message.replace(at, 4, dir.path.string());
    // An exact match: the start-up line, one message and nothing more.
    EXPECT_EQ(console, kStart + message) << c.what;
    EXPECT_EQ(read_file(dir / kHot), c.hot_file) << c.what;
    // A run that cannot start leaves every entry as it was.
    if (c.unchanged || c.hot_file == kOld) {
      EXPECT_EQ(entries_of(dir.path), before) << c.what;
    }
    // Measures each newline-ended line without its newline, which must be at most 300 bytes. Text
    // after the last newline is not checked.
    for (std::size_t at = 0, end; (end = console.find('\n', at)) != std::string::npos; at = end + 1)
      EXPECT_LE(end - at, 300u) << c.what;
    // A refused configuration or data file creates no result file.
    if (c.status == 2 || (c.status == 3 && c.hot_file == kOld)) {
      // Status 2, or status 3 with kHot still kOld, means the run stopped before making result
      // files. "data ends early in run 2" has status 3 but is skipped here, since its kHot holds a
      // finished run.
      EXPECT_FALSE(exists(dir / "R_Tmin_LT0.0_sum_results.csv")) << c.what;
    }
  }
}

// Set 3 here writes "30.0" where set 1 writes "30", and both name "R_Tmax_GT30.0_...". This
// differs from the "clashing names" case, where 30.04 gives the same name for a different
// threshold.
TEST(Faults, SetsWithTheSameConditionsShareTheirFiles) {
  ScratchDir dir;
  // Sets 1 and 3 count the same days; set 3's secondary fields do not matter.
  write_file(dir / "TAV_WG_dly_TD_ini.txt",
             "data.txt R 2 GT 30 FALSE 0 LT 0.5 1 LT 0 FALSE 0 GT 0 2 GT 30.0 FALSE 7 GT 99");
  write_file(dir / "data.txt", records(6));
  std::string console;
  ASSERT_EQ(run_in(dir, console), 0);
  // A whole run prints only the start-up line.
  EXPECT_EQ(console, kStart);
  EXPECT_EQ(read_file(dir / kHot),
            std::string(kHeader) + "1,0,0,0,0,0,0,3,0,0,0,0,0,\r\n" + "2,0,0,0,0,0,0,3,0,0,0,0,0,\r\n" +
                "mean,0,0,0,0,0,0,3,0,0,0,0,0,\r\n" + "SD,0,0,0,0,0,0,0,0,0,0,0,0,\r\n");
  // Any entry whose path contains "_results.csv" is counted.
  std::size_t files = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.path))
    files += e.path().string().find("_results.csv") != std::string::npos;
  // Three sets each name a count file and a sum file, six in all. Sets 1 and 3 share both of
  // theirs, which leaves 6 - 2 = 4.
  EXPECT_EQ(files, 4u);
}

// A console that cannot take the lines: descriptors 0, 1 and 2 closed (the
// first result file must not become standard output), or a pipe no program
// reads (the run must not end by a signal).
TEST(Faults, ConsoleClosedOrUnread) {
  // ChildSetup options for the child that runs the detector: closed_streams starts it with
  // descriptors 0 to 2 closed.
  ChildSetup closed;
  closed.closed_streams = true;
  ChildSetup unread;
  // stdout_unread sends standard output to a pipe that nothing reads.
  unread.stdout_unread = true;
  const struct {
    const char* what;
    ChildSetup setup;
    bool later_file_fails; // a directory at the last result name
    int status;
    std::string hot_file;
  } cases[] = {
      {"closed, a result file cannot be made", closed, true, 4, kOld},
      {"closed, a whole run", closed, false, 0, kHotResult},
      {"unread, a result file cannot be made", unread, true, 4, kOld},
      {"unread, a whole run", unread, false, 0, kHotResult},
  };
  for (const auto& c : cases) {
    ScratchDir dir;
    write_file(dir / "TAV_WG_dly_TD_ini.txt", kConfig);
    write_file(dir / "data.txt", records(6));
    write_file(dir / kHot, kOld);
    // A directory at set 3's sum name makes that result file fail, which gives status 4.
    if (c.later_file_fails)
      std::filesystem::create_directory(dir / "R_Tmax_GT25.0_sum_2nd_cond_RN_LT0.5_results.csv");
    // run_child runs the detector in a child process set up as `c.setup` and returns its status
    // and its two output streams.
    const auto run = run_child(dir, c.setup, [] { return run_detector({2, 3}); });
    EXPECT_EQ(run.status, c.status) << c.what;
    // Nothing may reach standard error, whether the console is closed or unread.
    EXPECT_EQ(run.err, "") << c.what;
    EXPECT_EQ(read_file(dir / kHot), c.hot_file) << c.what;
  }
}

// Under a file size limit every write that reaches it fails with "File too
// large", and the file is cut back to its last whole line: a file that has
// its SD line is complete.
TEST(Faults, FileSizeLimitLeavesWholeLines) {
  ScratchDir dir;
  // All limits below reuse this one directory. Each limited run meets the files the previous run
  // left.
  write_file(dir / "TAV_WG_dly_TD_ini.txt", kConfig);
  // Sums of many digits, so that lines differ in length and limits fall inside them.
  std::string data;
  // Months 1 to 6 and fields with varied digits give lines of different lengths. For i = 2 the
  // record is "1981 3 1 1 1 0.123 -1.72 33.312 0 0 0 0 0 0 0".
  for (int i = 0; i < 6; ++i)
    data += "1981 " + std::to_string(i % 12 + 1) + " 1 1 1 0.123 -1.7" + std::to_string(i) + " 33.31" +
            std::to_string(i) + " 0 0 0 0 0 0 0\n";
  write_file(dir / "data.txt", data);
  std::string console;
  // An unlimited first run gives the full contents that every limited run is checked against.
  ASSERT_EQ(run_in(dir, console), 0);
  const auto whole = entries_of(dir.path);
  std::size_t largest = 0;
  // Maps each result file name to its contents from the unlimited run.
  std::map<std::string, std::string> expected; // result name -> contents
  for (const auto& entry : std::filesystem::directory_iterator(dir.path)) {
    const std::string name = entry.path().filename().string();
    if (name.find("_results.csv") == std::string::npos) continue;
    expected[name] = read_file(entry.path().string());
    largest = std::max(largest, expected[name].size());
  }
  ASSERT_EQ(expected.size(), 6u);
  // Tries every byte limit from 0 to the size of the largest file, so a limit falls at every
  // offset within the lines.
  for (long limit = 0; limit <= static_cast<long>(largest); ++limit) {
    ChildSetup setup;
    setup.file_size = limit;
    const auto run = run_child(dir, setup, [] { return run_detector({2, 3}); });
    const std::string at = "limit " + std::to_string(limit);
    ASSERT_EQ(run.err, "") << at;
    // At the largest size every file fits, so the run succeeds and the entries match the unlimited
    // run.
    if (limit == static_cast<long>(largest)) {
      EXPECT_EQ(run.status, 0) << at;
      EXPECT_EQ(entries_of(dir.path), whole) << at;
      continue;
    }
    // Below it, at least one write reaches the limit, and the run reports that write in one line.
    EXPECT_EQ(run.status, 4) << at;
    EXPECT_TRUE(run.out.starts_with(std::string(kStart) + "Error writing result file R_")) << at << run.out;
    EXPECT_TRUE(run.out.ends_with("_results.csv: File too large\n")) << at << run.out;
    for (const auto& [name, text] : expected) {
      const std::string got = read_file(dir / name);
      // Each file is a prefix of its full text, at most `limit` bytes long, and ends on a whole
      // CRLF line or is empty.
      EXPECT_LE(got.size(), static_cast<std::size_t>(limit)) << at << " " << name;
      EXPECT_EQ(text.substr(0, got.size()), got) << at << " " << name;
      EXPECT_TRUE(got.empty() || got.ends_with("\r\n")) << at << " " << name;
      if (got.find("\nSD,") != std::string::npos) {
        EXPECT_EQ(got, text) << at << " " << name;
      }
    }
  }
}

// A configuration that cannot be read (mode 000) says why, as a missing one
// does. Root reads any file: the run then drops to an unprivileged user.
TEST(Faults, AnUnreadableConfigurationSaysWhy) {
  ScratchDir dir;
  // 0755 lets the unprivileged user search the directory, so the only fault left is the
  // configuration's own mode.
  ASSERT_EQ(::chmod(dir.path.c_str(), 0755), 0);
  write_file(dir / "TAV_WG_dly_TD_ini.txt", kConfig);
  ASSERT_EQ(::chmod((dir / "TAV_WG_dly_TD_ini.txt").c_str(), 0), 0);
  // Supplementary groups and the group id are dropped before the user id, because once root's user
  // id is given up the process can no longer change them. A failed drop returns 99, which the
  // status check below catches.
  const auto run = run_child(dir, {}, [] {
    if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 ||
                             ::setresuid(65534, 65534, 65534) != 0))
      return 99;
    return run_detector({2, 3});
  });
  EXPECT_EQ(run.status, 2);
  // The message gives the full scratch path and the system's reason, as a missing configuration
  // does.
  EXPECT_EQ(run.out, std::string(kStart) + "Error opening ini file\n" + kNineLines +
                         "Error opening ini file TAV_WG_dly_TD_ini.txt in " + dir.path.string() +
                         ": Permission denied\n");
}

// The soft processor time limit (ulimit -t) is seen between two runs: the
// files keep what is done, with a line that says so.
TEST(Faults, ProcessorTimeLimitStopsBetweenRuns) {
  ScratchDir dir;
  write_file(dir / "TAV_WG_dly_TD_ini.txt", kConfig);
  write_file(dir / "data.txt", records(6));
  write_file(dir / kHot, kOld);
  const auto run = run_child(dir, {}, [] {
    // SIGXCPU is blocked so that reaching the soft limit leaves the signal pending instead of
    // taking its default action.
    sigset_t xcpu;
    sigemptyset(&xcpu);
    sigaddset(&xcpu, SIGXCPU);
    sigprocmask(SIG_BLOCK, &xcpu, nullptr);
    // A soft limit of one second of processor time and a hard limit of thirty.
    const rlimit limit{1, 30};
    setrlimit(RLIMIT_CPU, &limit);
    // The second of processor time that a long run would spend.
    for (sigset_t pending; sigpending(&pending) == 0 && sigismember(&pending, SIGXCPU) == 0;) {
    }
    // The limit is already reached when the detector starts, so it stops before its first run.
    return run_detector({2, 3});
  });
  // A status of its own, 5, after the header lines were written.
  EXPECT_EQ(run.status, 5);
  EXPECT_EQ(run.out, std::string(kStart) +
                         "Error: the processor time limit (ulimit -t) was reached before the first run: the "
                         "result files hold their header line only\n");
  EXPECT_EQ(run.err, "");
  // kHot's planted kOld has been replaced by the header line alone.
  EXPECT_EQ(read_file(dir / kHot), kHeader);
}

TEST(FaultsDeathTest, AllocationFailureBeforeTheStartUpLine) {
  // Skipped where the support code names a reason that death tests cannot run.
  if (testing_support::kNoDeathTests != nullptr) GTEST_SKIP() << testing_support::kNoDeathTests;
  GTEST_FLAG_SET(death_test_style, testing_support::kDeathTestStyle);
  // 0: the record buffer; 3: the third tally table.
  for (long n : {0L, 3L}) {
    // Standard output goes to standard error because the death test's pattern matches standard
    // error. The anchored pattern requires the allocation message to be the only output, with no
    // start-up line before it.
    EXPECT_EXIT(
        {
          send_stdout_to_stderr();
          alloc_fail_after(n);
          (void)run_detector({2, 3});
        },
        testing::ExitedWithCode(1), "^Error allocating memory\\. Quiting\n$");
  }
}

} // namespace
} // namespace td
