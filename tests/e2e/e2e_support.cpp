#include "e2e_support.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <httplib.h>
#include <QJsonArray>
#include <QJsonDocument>
#include <fstream>
#include <iterator>
#include <regex>

extern char** environ;

namespace autostudy::e2e {

// A file that cannot be opened reads as an empty string, so pollers may call this before the file
// exists. Binary mode keeps the bytes exact for comparisons.
std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TempDirectory::TempDirectory() {
  std::string pattern = (std::filesystem::temp_directory_path() / "autostudy-e2e-XXXXXX").string();
  // mkdtemp writes the chosen name into pattern itself. On failure path_ stays empty, and the
  // destructor then removes nothing.
  if (mkdtemp(pattern.data())) path_ = pattern;
}

TempDirectory::~TempDirectory() {
  std::error_code ignored;
  if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

ChildProcess::ChildProcess(const std::filesystem::path& program,
                           const std::vector<std::string>& args,
                           const std::filesystem::path& outputFile,
                           const std::filesystem::path& errorFile) {
  std::vector<std::string> line{program.string()};
  line.insert(line.end(), args.begin(), args.end());
  // argv points into the strings of line, so line must be complete before this loop and stay
  // unchanged until the spawn.
  std::vector<char*> argv;
  for (std::string& arg : line) argv.push_back(arg.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  // O_TRUNC empties the file at each start, so a second run with the same file loses the first
  // run's log unless it was read before.
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputFile.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorFile.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  // Group 0 means a new group whose id is the child's own pid, which is what lets kill(-pid_)
  // reach the child and its descendants in that group.
  posix_spawnattr_setpgroup(&attributes, 0);
  // With pid_ at -1 after a failed spawn, the other methods do nothing or return nullopt.
  if (posix_spawn(&pid_, argv[0], &actions, &attributes, argv.data(), environ) != 0) pid_ = -1;
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
}

ChildProcess::~ChildProcess() {
  if (pid_ <= 0) return;
  // The kill must come before the blocking waitpid, which would otherwise hang on a program that
  // is still running or frozen.
  KillGroup();
  if (!reaped_) waitpid(pid_, nullptr, 0);
}

// The condition is checked before the deadline, so a zero limit still polls once. reaped_ and
// status_ are kept, so later calls return the same result without calling waitpid again.
std::optional<int> ChildProcess::WaitForExit(std::chrono::seconds limit) {
  if (pid_ <= 0) return std::nullopt;
  const bool ended = WaitUntil(limit, [&] {
    if (!reaped_) reaped_ = waitpid(pid_, &status_, WNOHANG) == pid_;
    return reaped_;
  });
  if (!ended || !WIFEXITED(status_)) return std::nullopt;
  return WEXITSTATUS(status_);
}

void ChildProcess::Terminate() const {
  // Once the child is reaped, its pid may belong to another process, hence the reaped_ check.
  if (pid_ > 0 && !reaped_) kill(pid_, SIGTERM);
}

void ChildProcess::SignalGroup(int signal) const {
  if (pid_ > 0) kill(-pid_, signal);
}

void ChildProcess::KillGroup() const {
  // The group keeps the leader's id even after the leader has ended.
  if (pid_ > 0) kill(-pid_, SIGKILL);
}

const std::filesystem::path& TestCertificates() {
  // The statics are initialised in this order on the first call: the directory must exist before
  // the maker writes into it. It is removed when the test program exits. If making the
  // certificates fails, the path is empty, and later calls do not try again.
  static const TempDirectory directory;
  static const bool made = [] {
    ChildProcess maker(DEMO_SERVER_PROGRAM, {"--make-certs", directory.Path() / "tls"},
                       directory.Path() / "make-certs.out", directory.Path() / "make-certs.err");
    return maker.WaitForExit(std::chrono::seconds(30)) == 0;
  }();
  static const std::filesystem::path path = made ? directory.Path() / "tls" : "";
  return path;
}

namespace {

// Waits up to 20 s for the program's output file to match pattern; the match's groups (the whole
// match first), or none when the program ended or the time ran out first.
std::vector<std::string> WaitForOutput(ChildProcess& process,
                                       const std::filesystem::path& outputFile,
                                       const std::regex& pattern) {
  std::vector<std::string> groups;
  WaitUntil(std::chrono::seconds(20), [&] {
    const std::string output = ReadFile(outputFile);
    std::smatch match;
    // A zero limit makes this a single look at the process: once it has exited without a match,
    // returning true ends the wait with groups still empty.
    if (!std::regex_search(output, match, pattern)) return process.WaitForExit({}).has_value();
    // The match refers into output, which dies with this call, so the groups are copied out as
    // strings.
    groups.assign(match.begin(), match.end());
    return true;
  });
  return groups;
}

}  // namespace

// process_ is started with outputFile_, so that member must stay declared before it. The lambda
// adds the certificate arguments before the spawn.
DemoServerProcess::DemoServerProcess(const std::filesystem::path& workDirectory,
                                     const std::filesystem::path& certDirectory,
                                     std::vector<std::string> args)
    : outputFile_(workDirectory / "server.out"),
      caFile_(certDirectory / "ca.pem"),
      process_(
          DEMO_SERVER_PROGRAM,
          [&] {
            args.insert(args.end(), {"--cert", certDirectory / "server.pem", "--key",
                                     certDirectory / "server-key.pem"});
            return args;
          }(),
          outputFile_, workDirectory / "server.err") {
  // The space after the last group ensures the path was written out in full before it matches. For
  // example, "ready site-port=41001 update-port=41002 site-scheme=https
  // sign-in-path=/passport/signin " gives 41001, 41002, "https" and "/passport/signin".
  const std::vector<std::string> ready =
      WaitForOutput(process_, outputFile_,
                    std::regex("ready site-port=(\\d+) update-port=(\\d+) site-scheme=(https?) "
                               "sign-in-path=(\\S+) "));
  if (ready.empty()) return;
  sitePort_ = std::stoi(ready[1]);
  updatePort_ = std::stoi(ready[2]);
  siteScheme_ = ready[3];
  signInPath_ = ready[4];
}

std::string DemoServerProcess::Output() const {
  return ReadFile(outputFile_);
}

std::string DemoServerProcess::SiteAddress() const {
  return siteScheme_ + "://127.0.0.1:" + std::to_string(sitePort_) + "/";
}

std::string DemoServerProcess::UpdateAddress() const {
  return "https://127.0.0.1:" + std::to_string(updatePort_) + "/";
}

QJsonObject DemoServerProcess::Summary() const {
  httplib::Client site(siteScheme_ + "://127.0.0.1:" + std::to_string(sitePort_));
  if (siteScheme_ == "https") {
    site.set_ca_cert_path(caFile_.c_str());
    site.enable_server_certificate_verification(true);
  }
  const auto answer = site.Get("/api/demo/summary");
  if (!answer || answer->status != 200) return {};
  // A body that is not valid JSON parses to a null document, whose object is empty, the same
  // result as a failed request.
  return QJsonDocument::fromJson(QByteArray::fromStdString(answer->body)).object();
}

SlowLinkProcess::SlowLinkProcess(const std::filesystem::path& workDirectory, int targetPort,
                                 std::vector<std::string> args)
    : outputFile_(workDirectory / ("slow-link-" + std::to_string(targetPort) + ".out")),
      errorFile_(workDirectory / ("slow-link-" + std::to_string(targetPort) + ".err")),
      process_(
          SLOW_LINK_PROGRAM,
          [&] {
            args.insert(args.end(), {"--to", "127.0.0.1:" + std::to_string(targetPort)});
            return args;
          }(),
          outputFile_, errorFile_) {
  // The newline in the pattern keeps a half-written port number from matching.
  const std::vector<std::string> ready = WaitForOutput(
      process_, outputFile_, std::regex("slow-link listening on 127\\.0\\.0\\.1:(\\d+)\n"));
  if (!ready.empty()) port_ = std::stoi(ready[1]);
}

std::string SlowLinkProcess::Output() const {
  return ReadFile(outputFile_) + ReadFile(errorFile_);
}

std::optional<int> SlowLinkProcess::Stop() {
  process_.Terminate();
  return process_.WaitForExit(std::chrono::seconds(10));
}

namespace {

// An empty summary has no "users" array to walk, so it gives nullopt like an unknown name.
std::optional<QJsonObject> FindUser(const QJsonObject& summary, const std::string& user) {
  for (const auto value : summary["users"].toArray()) {
    if (value.toObject()["name"].toString().toStdString() == user) return value.toObject();
  }
  return std::nullopt;
}

}  // namespace

CourseSummary FindCourse(const QJsonObject& summary, const std::string& user, int courseId) {
  const std::optional<QJsonObject> record = FindUser(summary, user);
  if (!record) return {};
  for (const auto value : (*record)["courses"].toArray()) {
    const QJsonObject course = value.toObject();
    if (course["courseId"].toInt() != courseId) continue;
    return {true,
            course["watchedPercent"].toInt(),
            course["targetPercent"].toInt(),
            course["practiceSubmitted"].toInt(),
            course["submittedBeforeTarget"].toInt(),
            course["answersRight"].toInt(),
            course["answersTotal"].toInt(),
            course["score"].toString().toStdString(),
            course["videoPageLoads"].toInt(),
            course["practicePageLoads"].toInt(),
            course["emptySubmissions"].toInt(),
            course["lostSubmissions"].toInt(),
            course["refusedSubmissions"].toInt(),
            course["playStarts"].toInt(),
            course["mostPlayStartsInOneSecond"].toInt(),
            course["tooFastReports"].toInt(),
            course["personChecksShown"].toInt(),
            course["personChecksSolved"].toInt(),
            course["advancedDuringPersonCheckMs"].toInt()};
  }
  return {};
}

int UnknownCourseVisits(const QJsonObject& summary, const std::string& user) {
  const std::optional<QJsonObject> record = FindUser(summary, user);
  // -1 means the user has no record, which keeps it distinct from a user with 0 such visits.
  return record ? (*record)["unknownCourseVisits"].toInt() : -1;
}

std::filesystem::path MakeProgramDirectory(const std::filesystem::path& directory) {
  const std::filesystem::path programs = directory / "bin";
  std::filesystem::create_directories(programs);
  for (const std::filesystem::path file : {DRIVER_PROGRAM, UPDATER_PROGRAM})
    std::filesystem::copy_file(file, programs / file.filename());
  return programs;
}

// For programs in work/bin the logs are work/driver.out and work/driver.err, so drivers started
// from the same directory share these files.
DriverProcess::DriverProcess(const std::filesystem::path& programDirectory,
                             const std::vector<std::string>& args)
    : outputFile_(programDirectory.parent_path() / "driver.out"),
      errorFile_(programDirectory.parent_path() / "driver.err"),
      process_(programDirectory / std::filesystem::path(DRIVER_PROGRAM).filename(), args,
               outputFile_, errorFile_) {}

std::string DriverProcess::Output() const {
  return ReadFile(outputFile_);
}

std::string DriverProcess::Errors() const {
  return ReadFile(errorFile_);
}

DriverRun RunDriver(const std::filesystem::path& programDirectory,
                    const std::vector<std::string>& args, std::chrono::seconds limit) {
  DriverRun run;
  {
    DriverProcess driver(programDirectory, args);
    run.exitCode = driver.Process().WaitForExit(limit);
    // The driver may have exited while helpers in its group still run, so they are killed before
    // the logs are read.
    driver.Process().KillGroup();
    run.output = driver.Output();
    run.errors = driver.Errors();
  }
  return run;
}

std::string SignInAddress(const std::string& site, const std::string& user, const std::string& next,
                          const std::string& signInPath) {
  return site + signInPath.substr(1) + "?name=" + user + "&next=" + next;
}

}  // namespace autostudy::e2e
