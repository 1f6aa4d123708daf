/*
 * Forks a child whose standard input and output are two pipes and keeps the parent's ends.
 * ReadLine() gathers output in buffered_ until it holds a line break, so text after that break
 * waits for the next call. Wait() reaps the child and resets pid_, which tells the destructor that
 * nothing is left to end.
 */
#include "piped_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

namespace testsupport {

PipedProcess::PipedProcess(const std::vector<std::string>& argv) {
  int output[2];
  int input[2];
  // Close-on-exec keeps these descriptors out of the started program; dup2 leaves the flag off its
  // copies, so those survive execvp.
  if (argv.empty() || pipe2(output, O_CLOEXEC) != 0) return;
  if (pipe2(input, O_CLOEXEC) != 0) {
    close(output[0]);
    close(output[1]);
    return;
  }
  std::vector<char*> arguments;
  for (const std::string& argument : argv) arguments.push_back(const_cast<char*>(argument.c_str()));
  arguments.push_back(nullptr);
  pid_ = fork();
  if (pid_ == 0) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    dup2(output[1], STDOUT_FILENO);
    dup2(input[0], STDIN_FILENO);
    execvp(arguments[0], arguments.data());
    // _exit skips the exit handlers and stream buffers copied from the parent; Wait() then returns
    // 127.
    _exit(127);
  }
  // While the parent held this write end, read() would never report end of file.
  close(output[1]);
  close(input[0]);
  output_ = output[0];
  input_ = input[1];
}

PipedProcess::~PipedProcess() {
  if (input_ >= 0) close(input_);
  if (output_ >= 0) close(output_);
  // kill also succeeds on an ended child not yet reaped, so waitpid collects it too.
  if (pid_ > 0 && kill(pid_, SIGTERM) == 0) waitpid(pid_, nullptr, 0);
}

std::string PipedProcess::ReadLine(std::chrono::milliseconds bound) {
  const auto end = std::chrono::steady_clock::now() + bound;
  while (buffered_.find('\n') == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    pollfd ready{output_, POLLIN, 0};
    if (output_ < 0 || left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0) {
      return {};
    }
    char chunk[256];
    const ssize_t got = read(output_, chunk, sizeof chunk);
    if (got <= 0) return {};
    buffered_.append(chunk, static_cast<size_t>(got));
  }
  const size_t lineEnd = buffered_.find('\n');
  std::string line = buffered_.substr(0, lineEnd);
  buffered_.erase(0, lineEnd + 1);
  return line;
}

bool PipedProcess::Write(const std::string& text) {
  return input_ >= 0 &&
         write(input_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

int PipedProcess::Wait(std::chrono::milliseconds bound) {
  const auto end = std::chrono::steady_clock::now() + bound;
  while (pid_ > 0) {
    int status = 0;
    const pid_t ended = waitpid(pid_, &status, WNOHANG);
    if (ended == pid_) {
      pid_ = -1;
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    if (ended < 0 || std::chrono::steady_clock::now() > end) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return -1;
}

}  // namespace testsupport
