// The process around the console: the start-up line, and the descriptors and
// signals set up before anything is opened. The lines themselves are written
// with say() (common/console.h).
#pragma once

#include "common/console.h"

namespace td {

inline constexpr const char* kStartupLine = "Runnning threshold detector...please wait";

// Makes sure descriptors 0, 1 and 2 are open (on /dev/null where they are
// not), so that no file the program opens gets one of them and then
// receives its console lines; ignores SIGPIPE and SIGXFSZ, so that a reader
// gone or a file size limit shows as a failed write with its errno instead
// of ending the program without a message; blocks SIGXCPU, which the
// processor time limit (ulimit -t) sends at its soft value, so that the scan
// can stop between two runs with a line of its own. Done before anything is
// opened.
void guard_process();

// True once the soft processor time limit has been reached (SIGXCPU is
// pending). The hard limit ends the process with SIGKILL, which nothing can
// stop.
bool time_limit_reached();

} // namespace td
