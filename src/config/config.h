// The configuration file "TAV_WG_dly_TD_ini.txt": 23 whitespace-separated
// tokens read by formatted extraction, nine keyword checks with fixed
// messages, and the checks that make a configuration safe to run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/run_config.h"

namespace td {

struct Scanner;

// Words longer than this (more than any path can hold) stop the reading.
inline constexpr std::size_t kConfigWordMax = 4096;

// What reading and checking the configuration found. `messages` are the
// fixed lines ("Error opening ini file" and the keyword lines), in order;
// reading never stops for one of them. `fault` is one line of our own that
// names the first thing that went wrong, with the item and the word as it
// stands; it is empty when the configuration can be used, and never empty
// when there are messages.
struct ConfigReport {
  bool opened = false;
  int tokens_read = 0;      // 0..23; fewer than 23 means reading stopped early
  bool keywords_ok = false; // all nine keyword checks passed
  int error = 0;            // errno where the file could not be opened or read
  std::vector<std::string> messages;
  std::string fault;
};

// Reads the 23 tokens from `s` into `cfg` (after a UTF-8 byte order mark at
// the very start, if any), looks up the six names and runs the nine keyword
// checks in their fixed order:
//   primary comparisons of sets 1..3   ("error on line 5/12/19 of ini file")
//   secondary comparisons of sets 1..3 ("error on line 9/16/23 of ini file")
//   switches of sets 1..3              ("error on line 6/13/20 of ini file")
// Once a token cannot be read, no more are read: later texts stay empty and
// their keyword checks report. Beyond the keywords, the configuration is
// faulty where the 23rd item is a number only in part ("0,5" read as 0),
// or where a code that is used is outside 0..9; then, and wherever there
// are messages, `fault` names the first item in the file that went wrong:
//   'Error in ini file: set 1 primary threshold (item 5 of 23) holds a decimal comma: "30,5"'
ConfigReport read_config(Scanner& s, RunConfig& cfg);

// Opens `path` and reads it as above; a file that cannot be opened gives
// "Error opening ini file" followed by all nine keyword messages, and a
// fault line with the name, the working directory and the reason.
ConfigReport read_config_file(const char* path, RunConfig& cfg);

// What follows "No such file or directory" for `path`, at most `room` bytes,
// empty where nothing can be said: that it is a symbolic link to a missing
// file, or an entry of its directory that was likely meant, in other letter
// case or with more after its stem ("TAV_WG_dly_TD_ini.txt.txt" from a
// system that hides extensions, "ensemble.txt.gz"):
//   ' (the directory holds "ensemble.txt.gz")'
std::string missing_file_hint(const char* path, std::size_t room);

} // namespace td
