#pragma once

// Whole programs as child processes for the end-to-end tests: the demo server, the driver and
// the slow network between them, each in a process group of its own so that teardown ends
// exactly what the test started (the driver's browser helpers and an updater it launched
// included).

#include <sys/types.h>

#include <QJsonObject>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>
#include "platform/utf8_literal.h"

namespace autostudy::e2e {

using platform::Utf8;

std::string ReadFile(const std::filesystem::path& path);

// A fresh directory under the system's temporary directory, removed at the end.
class TempDirectory {
 public:
  TempDirectory();
  ~TempDirectory();
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// A program started in a new process group, its stdout and stderr going to files.
class ChildProcess {
 public:
  ChildProcess(const std::filesystem::path& program, const std::vector<std::string>& args,
               const std::filesystem::path& outputFile, const std::filesystem::path& errorFile);
  ~ChildProcess();  // kills the whole group
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool Started() const { return pid_ > 0; }
  // Asks the program to end (SIGTERM to it alone); WaitForExit tells how it ended.
  void Terminate() const;
  // Sends signal to every process of the group (SIGSTOP freezes them all, SIGCONT wakes them).
  void SignalGroup(int signal) const;
  // The exit code, or nullopt when the program has not ended within the time or was killed.
  std::optional<int> WaitForExit(std::chrono::seconds limit);
  // Ends every process left in the group.
  void KillGroup() const;

 private:
  pid_t pid_ = -1;
  bool reaped_ = false;
  int status_ = 0;  // valid once reaped
};

// Polls until condition holds or the time is up; true when it held.
template <class Condition>
bool WaitUntil(std::chrono::milliseconds limit, Condition condition) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    struct timespec pause {
      0, 100'000'000
    };
    nanosleep(&pause, nullptr);
  }
  return true;
}

// The demo platform's switches for a site that is not our demo: over HTTPS, answering success
// with code 0, signing in elsewhere. The runs use it unless they are about another convention.
inline const std::vector<std::string> kOtherSite{"--https", "--success-code", "0", "--sign-in-path",
                                                 "/passport/signin"};

// ca.pem, server.pem and server-key.pem made by the demo server, once per test program.
const std::filesystem::path& TestCertificates();

// The demo server serving with the certificates of certDirectory, its ready line read; stopped
// at the end.
class DemoServerProcess {
 public:
  DemoServerProcess(const std::filesystem::path& workDirectory,
                    const std::filesystem::path& certDirectory, std::vector<std::string> args);
  bool Ready() const { return sitePort_ > 0; }
  // What it wrote so far (for failure messages).
  std::string Output() const;
  int SitePort() const { return sitePort_; }
  std::string SiteScheme() const { return siteScheme_; }  // "http", or "https" with --https
  std::string SignInPath() const { return signInPath_; }  // "/login", or --sign-in-path's
  std::string SiteAddress() const;                        // SCHEME://127.0.0.1:PORT/
  std::string UpdateAddress() const;                      // https://127.0.0.1:PORT/
  // GET /api/demo/summary, parsed (over HTTPS trusting the demo CA where the site is served so);
  // empty on failure.
  QJsonObject Summary() const;

 private:
  std::filesystem::path outputFile_;
  std::filesystem::path caFile_;
  ChildProcess process_;
  int sitePort_ = 0;
  int updatePort_ = 0;
  std::string siteScheme_ = "http";
  std::string signInPath_ = "/login";
};

// The slow network emulator (autostudy-slow-link) between a free port of 127.0.0.1 and
// 127.0.0.1:targetPort, shaped by args such as {"--rtt", "200", "--rate", "2000"}; its ready line
// read, killed at the end.
class SlowLinkProcess {
 public:
  SlowLinkProcess(const std::filesystem::path& workDirectory, int targetPort,
                  std::vector<std::string> args);
  bool Ready() const { return port_ > 0; }
  int Port() const { return port_; }
  std::string Output() const;  // stdout and stderr so far (for failure messages)
  // Ends it with SIGTERM; its exit code, or nullopt when it did not end by itself within 10 s.
  std::optional<int> Stop();

 private:
  std::filesystem::path outputFile_;
  std::filesystem::path errorFile_;
  ChildProcess process_;
  int port_ = 0;
};

// One course of one user in the server's summary.
struct CourseSummary {
  bool found = false;
  int watchedPercent = 0;
  int targetPercent = 0;
  int practiceSubmitted = 0;
  int submittedBeforeTarget = 0;  // practices submitted while the video was short of its target
  int answersRight = 0;
  int answersTotal = 0;
  std::string score;  // "" before any submission
  int videoPageLoads = 0;      // video page documents served for the course
  int practicePageLoads = 0;   // practice page documents served for the course
  int emptySubmissions = 0;    // submissions with every answer empty (recorded)
  int lostSubmissions = 0;     // dropped by --lose-submissions (not recorded)
  int refusedSubmissions = 0;  // refused by --practice-closed (not recorded)
  int playStarts = 0;          // play events the course's pages reported
  int mostPlayStartsInOneSecond = 0;  // of those, the most within one second
  int tooFastReports = 0;             // watching reports claiming more than the time passed
  int personChecksShown = 0;          // security checks shown (--person-check), again on reloads
  int personChecksSolved = 0;
  int advancedDuringPersonCheckMs = 0;  // how far the video moved while a check was open
};
CourseSummary FindCourse(const QJsonObject& summary, const std::string& user, int courseId);
int UnknownCourseVisits(const QJsonObject& summary, const std::string& user);

// A copy of the driver (and of whatever else the program directory needs) in a directory of
// its own, so that each run starts with a fresh browser profile.
std::filesystem::path MakeProgramDirectory(const std::filesystem::path& directory);

struct DriverRun {
  std::optional<int> exitCode;  // nullopt: did not end in time (then killed)
  std::string output;           // stdout: the activity log, oldest first
  std::string errors;           // stderr
};

// The driver started from programDirectory with args, its stdout and stderr in files beside that
// directory; the whole group is killed at the end.
class DriverProcess {
 public:
  DriverProcess(const std::filesystem::path& programDirectory,
                const std::vector<std::string>& args);
  std::string Output() const;  // the activity log so far, oldest first
  std::string Errors() const;
  ChildProcess& Process() { return process_; }

 private:
  std::filesystem::path outputFile_;
  std::filesystem::path errorFile_;
  ChildProcess process_;
};

// Runs the driver from programDirectory with args until it ends, at most limit.
DriverRun RunDriver(const std::filesystem::path& programDirectory,
                    const std::vector<std::string>& args, std::chrono::seconds limit);

// The sign-in address of the demo site that leads to next (a site path, already encoded);
// signInPath as given to --sign-in-path.
std::string SignInAddress(const std::string& site, const std::string& user, const std::string& next,
                          const std::string& signInPath = "/login");

}  // namespace autostudy::e2e
