#pragma once

// A program the test starts and talks to through its standard streams. It ends with the test's
// process, also when a test aborts.

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace testsupport {

class PipedProcess {
 public:
  // Starts argv[0], looked up on PATH, with the environment of this process.
  explicit PipedProcess(const std::vector<std::string>& argv);
  // Ends it with SIGTERM unless it has ended.
  ~PipedProcess();
  PipedProcess(const PipedProcess&) = delete;
  PipedProcess& operator=(const PipedProcess&) = delete;

  bool Started() const { return pid_ > 0; }
  // The next line it prints, without its line break; empty when it ends, or prints nothing
  // within bound.
  std::string ReadLine(std::chrono::milliseconds bound = std::chrono::seconds(10));
  // Writes text to its standard input.
  bool Write(const std::string& text);
  // Waits for it to end; its exit status, or -1 when it ended by a signal or not within bound.
  int Wait(std::chrono::milliseconds bound = std::chrono::seconds(10));

 private:
  pid_t pid_ = -1;
  int output_ = -1;
  int input_ = -1;
  std::string buffered_;
};

}  // namespace testsupport
