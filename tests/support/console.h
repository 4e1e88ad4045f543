// Running the detector inside a test, and seeing what it prints.
#pragma once

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <poll.h>
#include <string>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "driver/detector.h"
#include "support/files.h"

namespace td::testing_support {

// Runs the detector in `dir` with the given dimensions; returns the exit
// status and what it printed on standard output.
inline int run_detector_in(const ScratchDir& dir, ScanDims dims, std::string& console) {
  const auto here = std::filesystem::current_path();
  std::filesystem::current_path(dir.path);
  ::testing::internal::CaptureStdout();
  const int status = run_detector(dims);
  console = ::testing::internal::GetCapturedStdout();
  std::filesystem::current_path(here);
  return status;
}

// Inside a death test: the program's messages go to standard output, which
// the death test does not see; send them to standard error instead.
inline void send_stdout_to_stderr() {
  std::fflush(stdout);
  (void)std::freopen("/dev/stderr", "w", stdout);
}

// Built for another processor, the programs run under an emulator (qemu-user:
// there is no binfmt_misc to start them directly). TD_EMULATOR holds its
// command and options, separated by spaces; it is not defined in a native
// build.
#ifdef TD_EMULATOR
inline constexpr bool kUnderEmulator = true;
inline constexpr const char* kEmulator = TD_EMULATOR;
#else
inline constexpr bool kUnderEmulator = false;
inline constexpr const char* kEmulator = "";
#endif

// How death tests run: their child starts the test program again, except
// under the emulator, which could not start it (the child forks alone).
inline constexpr const char* kDeathTestStyle = kUnderEmulator ? "fast" : "threadsafe";

// qemu-i386 never runs the child of glibc's fork() (the child spins before
// it returns; qemu 7.2), while the fork system call itself works. Children
// started here call that directly; death tests, which fork inside
// GoogleTest, cannot run there and say so.
#if defined(TD_EMULATOR) && defined(__i386__)
inline constexpr const char* kNoDeathTests =
    "under qemu-i386 the child of glibc's fork() never runs, and death tests fork inside GoogleTest";
inline pid_t fork_child() { return static_cast<pid_t>(::syscall(SYS_fork)); }
#else
inline constexpr const char* kNoDeathTests = nullptr;
inline pid_t fork_child() { return ::fork(); }
#endif

// What a child process did: its exit status (128 + the signal if one ended
// it) and what it wrote on standard output and standard error.
struct ChildRun {
  int status = -1;
  std::string out;
  std::string err;
};

// How a child process starts.
struct ChildSetup {
  std::vector<std::string> env; // "NAME=value", added to the environment
  long address_space = -1;      // RLIMIT_AS in bytes, where not negative
  long file_size = -1;          // RLIMIT_FSIZE in bytes, where not negative
  bool closed_streams = false;  // descriptors 0, 1 and 2 closed
  bool stdout_unread = false;   // standard output a pipe whose reader is gone
};

// Runs `body` in a child process in `dir` (its return value is the exit
// status). Standard output and error are pipes, which no file size limit
// reaches.
inline ChildRun run_child(const ScratchDir& dir, const ChildSetup& setup, const std::function<int()>& body) {
  int out[2] = {-1, -1};
  int err[2] = {-1, -1};
  int unread[2] = {-1, -1};
  if (::pipe(out) != 0 || ::pipe(err) != 0) return {};
  if (setup.stdout_unread) {
    if (::pipe(unread) != 0) return {};
    ::close(unread[0]); // no reader from the start
  }
  std::fflush(nullptr);
  const pid_t pid = fork_child();
  if (pid == 0) {
    if (::chdir(dir.path.c_str()) != 0) ::_exit(126);
    ::dup2(::open("/dev/null", O_RDONLY), 0);
    ::dup2(setup.stdout_unread ? unread[1] : out[1], 1);
    ::dup2(err[1], 2);
    for (const int fd : {out[0], out[1], err[0], err[1]}) ::close(fd);
    if (setup.closed_streams)
      for (int fd = 0; fd <= 2; ++fd) ::close(fd);
    for (const std::string& e : setup.env) ::putenv(const_cast<char*>(e.c_str()));
    if (setup.address_space >= 0) {
      const rlimit lim{static_cast<rlim_t>(setup.address_space), static_cast<rlim_t>(setup.address_space)};
      ::setrlimit(RLIMIT_AS, &lim);
    }
    if (setup.file_size >= 0) {
      const rlimit lim{static_cast<rlim_t>(setup.file_size), static_cast<rlim_t>(setup.file_size)};
      ::setrlimit(RLIMIT_FSIZE, &lim);
    }
    ::_exit(body());
  }
  ::close(out[1]);
  ::close(err[1]);
  if (setup.stdout_unread) ::close(unread[1]);
  ChildRun run;
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* const text[2] = {&run.out, &run.err};
  for (int open_pipes = 2; open_pipes > 0;) {
    if (::poll(fds, 2, -1) < 0) break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buf[4096];
      const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        text[i]->append(buf, static_cast<std::size_t>(n));
      } else {
        ::close(fds[i].fd);
        fds[i].fd = -1;
        --open_pipes;
      }
    }
  }
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return run;
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}

// The words that start `exe` with `args`: the emulator's first, if any.
inline std::vector<std::string> program_words(const std::string& exe,
                                              const std::vector<std::string>& args = {}) {
  std::vector<std::string> words;
  const std::string emulator = kEmulator;
  for (std::size_t i = 0; i < emulator.size();) {
    const std::size_t end = std::min(emulator.find(' ', i), emulator.size());
    if (end > i) words.push_back(emulator.substr(i, end - i));
    i = end + 1;
  }
  words.push_back(exe);
  words.insert(words.end(), args.begin(), args.end());
  return words;
}

// The same as a command for the shell, each word in single quotes (none of
// the words passed here holds one).
inline std::string program_command(const std::string& exe, const std::vector<std::string>& args = {}) {
  std::string command;
  for (const std::string& word : program_words(exe, args))
    command += (command.empty() ? "'" : " '") + word + "'";
  return command;
}

// Replaces the process with `exe` and `args` (through the emulator where
// there is one); returns only if that failed.
inline void exec_program(const std::string& exe, const std::vector<std::string>& args = {}) {
  const std::vector<std::string> words = program_words(exe, args);
  std::vector<char*> argv;
  for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
  argv.push_back(nullptr);
  ::execvp(argv[0], argv.data());
}

// The built program in `dir` as a child process; 127 if it could not be
// started. Under the emulator the variables of `setup.env` are the
// program's, not the emulator's (QEMU_SET_ENV; no value may hold a comma).
inline ChildRun run_program(const std::string& exe, const ScratchDir& dir, const ChildSetup& setup = {}) {
  ChildSetup child = setup;
  if (kUnderEmulator && !setup.env.empty()) {
    std::string guest;
    for (const std::string& e : setup.env) guest += (guest.empty() ? "" : ",") + e;
    child.env = {"QEMU_SET_ENV=" + guest};
  }
  return run_child(dir, child, [&exe] {
    exec_program(exe);
    return 127;
  });
}

} // namespace td::testing_support
