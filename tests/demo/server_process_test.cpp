// The server program as scripts run it: the ready line, clean shutdown on SIGTERM with the
// summary on stdout, and the certificate mode.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <filesystem>
#include <regex>

#include "demo_fixture.h"
#include "server/certificates.h"

// Runs the server program as a child process and judges it by its stdout, its exit code and the
// files it makes. Spawn returns the process id and the read end of a pipe, ReadUntil collects
// output from that pipe, and ExitCode waits for the end. The serving tests read the ready line
// first, then send SIGTERM, drain the output and only then wait, so the child cannot block on a
// full pipe.
extern char** environ;

namespace autostudy::demo {
namespace {

// The test that spawns a child must close output and reap pid. A pid of -1 means that nothing
// started, and it must never reach kill, where -1 addresses every process the caller may signal.
struct Child {
  pid_t pid = -1;
  int output = -1;  // the child's stdout
};

Child Spawn(std::vector<std::string> args) {
  args.insert(args.begin(), DEMO_SERVER_PROGRAM);
  // These pointers lead into the strings of args, which must not change until posix_spawn has
  // returned.
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // In the child, stdout becomes the write end of the pipe.
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  Child child;
  if (posix_spawn(&child.pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
    child.pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  // While the parent held a write end, the pipe would never report its end and ReadUntil would sit
  // out its timeout.
  close(pipeFds[1]);
  child.output = pipeFds[0];
  return child;
}

// Reads until the text holds `until` or the output ends; gives up after 10 s of silence.
std::string ReadUntil(int fd, const std::string& until) {
  std::string text;
  // An empty until means reading to the end; without this test, find would match it at position 0
  // and stop at once.
  while (until.empty() || text.find(until) == std::string::npos) {
    pollfd waitFor{fd, POLLIN, 0};
    // The limit applies to each wait, so a child that keeps writing can take longer in total.
    if (poll(&waitFor, 1, 10000) <= 0) break;
    char buffer[4096];
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got <= 0) break;
    text.append(buffer, got);
  }
  return text;
}

// Blocks until the child ends. Death by a signal gives -1, so a child that SIGTERM simply killed
// does not pass for a clean exit.
int ExitCode(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

TEST(ServerProcessTest, PrintsReadyServesAndSummarisesOnSigterm) {
  const auto certs = CertificateDirectory();
  Child child = Spawn({"--site-port", "0", "--update-port", "0", "--cert", certs / kServerCertFile,
                       "--key", certs / kServerKeyFile});
  ASSERT_GT(child.pid, 0);
  const std::string ready = ReadUntil(child.output, "\n");
  std::smatch ports;
  ASSERT_TRUE(std::regex_match(
      ready, ports,
      std::regex("ready site-port=(\\d+) update-port=(\\d+) site-scheme=http sign-in-path=/login "
                 "site=http://127\\.0\\.0\\.1:\\1/ update=https://127\\.0\\.0\\.1:\\2/\n")))
      << ready;

  httplib::Client site("127.0.0.1", std::stoi(ports[1]));
  auto signIn = site.Get("/login?name=carol");
  ASSERT_TRUE(signIn);
  const std::string cookie = signIn->get_header_value("Set-Cookie");
  site.set_default_headers({{"Cookie", cookie.substr(0, cookie.find(';'))}});
  const QJsonArray answers{"A", "C", "B", "E", "D"};
  auto submitted = site.Post(
      "/api/demo/submitPractice",
      QJsonDocument(QJsonObject{{"courseId", 4101}, {"answers", answers}}).toJson().toStdString(),
      "application/json");
  ASSERT_TRUE(submitted);

  kill(child.pid, SIGTERM);
  const std::string rest = ReadUntil(child.output, "");
  close(child.output);
  EXPECT_EQ(ExitCode(child.pid), 0);
  EXPECT_EQ(rest.find("summary\n"), 0u) << rest;
  EXPECT_NE(rest.find("user=carol course=4101 "), std::string::npos) << rest;
  EXPECT_NE(rest.find(" submitted=1 right=5/5 score=100 video-pages=0 practice-pages=0 empty=0 "
                      "lost=0 refused=0 play-starts=0 "
                      "most-plays-per-second=0 too-fast-reports=0 person-checks=0/0 "
                      "advanced-during-check-ms=0\n"),
            std::string::npos)
      << rest;
}

TEST(ServerProcessTest, ReadyLineTellsTheSchemeAndTheSignInPath) {
  const auto certs = CertificateDirectory();
  Child child =
      Spawn({"--site-port", "0", "--update-port", "0", "--cert", certs / kServerCertFile, "--key",
             certs / kServerKeyFile, "--https", "--sign-in-path", "/passport/signin"});
  ASSERT_GT(child.pid, 0);
  const std::string ready = ReadUntil(child.output, "\n");
  // The signal follows the ready line directly, so the program must already handle it when it
  // prints that line.
  kill(child.pid, SIGTERM);
  ReadUntil(child.output, "");
  close(child.output);
  EXPECT_EQ(ExitCode(child.pid), 0);
  EXPECT_TRUE(std::regex_match(
      ready, std::regex("ready site-port=(\\d+) update-port=(\\d+) site-scheme=https "
                        "sign-in-path=/passport/signin site=https://127\\.0\\.0\\.1:\\1/ "
                        "update=https://127\\.0\\.0\\.1:\\2/\n")))
      << ready;
}

TEST(ServerProcessTest, MakesCertificatesOrExplainsBadArguments) {
  const auto directory = CertificateDirectory() / "made-by-program";
  Child certs = Spawn({"--make-certs", directory});
  ASSERT_GT(certs.pid, 0);
  close(certs.output);
  EXPECT_EQ(ExitCode(certs.pid), 0);
  for (const char* file : {kCaFile, kServerCertFile, kServerKeyFile})
    EXPECT_TRUE(std::filesystem::is_regular_file(directory / file)) << file;
  // Masks out the read bit for others, which must be unset on the private key.
  EXPECT_EQ(std::filesystem::status(directory / kServerKeyFile).permissions() &
                std::filesystem::perms::others_read,
            std::filesystem::perms::none);

  Child bad = Spawn({"--site-port", "x"});
  ASSERT_GT(bad.pid, 0);
  close(bad.output);
  // Bad arguments have exit code 2, distinct from success and from the -1 of ExitCode.
  EXPECT_EQ(ExitCode(bad.pid), 2);
}

}  // namespace
}  // namespace autostudy::demo
