/*
 * Checks the choice of the folder for the program's data: DaTa beside the program if it can be
 * written, else autostudy in the user's data folder, else a failure that names both. The fixture
 * lays out the candidate folders in a temporary directory, each test sets their modes, and the
 * choice then runs in a child process that sends its answer back through a pipe. The child works
 * on the same file system, so the parent can look afterwards at what it created. A table checks
 * separately how the user's folder follows from the two home paths.
 */
#include "appcore/data_location.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "local_server.h"
#include "platform/files.h"

namespace autostudy {
namespace {

// Runs choose in a child process without the superuser's rights when the tests run as root, so
// that a folder's permissions hold as they would for a user; gives what it chose, or
// "failed: " and the reason.
std::string ChosenAsUser(const std::function<platform::Result<std::string>()>& choose) {
  int channel[2];
  if (pipe(channel) != 0) return "no pipe";
  const pid_t child = fork();
  if (child == 0) {
    close(channel[0]);
    constexpr uid_t kNobody = 65534;
    // The group has to change first: once setuid has given up root, setgid would be refused.
    if (geteuid() == 0 && (setgid(kNobody) != 0 || setuid(kNobody) != 0)) _exit(3);
    const auto chosen = choose();
    const std::string text = chosen ? chosen.Value() : "failed: " + chosen.Reason();
    const ssize_t written = write(channel[1], text.data(), text.size());
    // _exit skips the exit handlers and the buffered output inherited from the parent, so the
    // child cannot end the test run a second time.
    _exit(written == static_cast<ssize_t>(text.size()) ? 0 : 4);
  }
  // While the parent holds a write end, read never reports the end of the pipe and the loop below
  // would hang.
  close(channel[1]);
  std::string text;
  char buffer[512];
  for (ssize_t n; (n = read(channel[0], buffer, sizeof buffer)) > 0;) text.append(buffer, n);
  close(channel[0]);
  int status = 0;
  waitpid(child, &status, 0);
  // "child failed" does not begin with "failed: ", so a child that broke down cannot pass for a
  // refused choice.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? text : "child failed";
}

class DataLocationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Reachable by the unprivileged child; each folder's own mode decides.
    chmod(temp_.Path().c_str(), 0755);
    std::filesystem::create_directory(programDirectory);
    std::filesystem::create_directory(xdgDataHome);
    std::filesystem::create_directory(home);
    // chmod sets the mode exactly, whereas the mode of a newly created folder is cut down by the
    // umask.
    chmod(xdgDataHome.c_str(), 0777);
    chmod(home.c_str(), 0777);
  }

  std::string Chosen() {
    return ChosenAsUser([this] {
      return ChooseDataDirectory(platform::ProgramPath(programDirectory), {xdgDataHome, home});
    });
  }

  testsupport::TempDir temp_;
  // The paths are built from temp_, which must therefore stay declared before them.
  const std::string programDirectory = temp_.File("program");
  const std::string xdgDataHome = temp_.File("xdg");
  const std::string home = temp_.File("home");
};

TEST_F(DataLocationTest, WritableProgramFolderKeepsTheDataBesideTheProgram) {
  chmod(programDirectory.c_str(), 0777);
  EXPECT_EQ(Chosen(), programDirectory + "/DaTa");
  EXPECT_TRUE(std::filesystem::is_directory(programDirectory + "/DaTa"));
  EXPECT_FALSE(std::filesystem::exists(xdgDataHome + "/autostudy"));
}

TEST_F(DataLocationTest, ReadOnlyProgramFolderSendsTheDataToTheUsersDataFolder) {
  chmod(programDirectory.c_str(), 0555);
  EXPECT_EQ(Chosen(), xdgDataHome + "/autostudy");
  EXPECT_TRUE(std::filesystem::is_directory(xdgDataHome + "/autostudy"));
  EXPECT_FALSE(std::filesystem::exists(programDirectory + "/DaTa"));
}

// A DaTa folder left by someone else, which this user cannot write, does not count either.
TEST_F(DataLocationTest, UnwritableDataFolderBesideTheProgramIsPassedOver) {
  chmod(programDirectory.c_str(), 0777);
  std::filesystem::create_directory(programDirectory + "/DaTa");
  // The program folder itself is writable here, so only the mode of DaTa can rule it out.
  chmod((programDirectory + "/DaTa").c_str(), 0555);
  EXPECT_EQ(Chosen(), xdgDataHome + "/autostudy");
}

TEST_F(DataLocationTest, NoWritableFolderNamesBothInItsReason) {
  chmod(programDirectory.c_str(), 0555);
  chmod(xdgDataHome.c_str(), 0555);
  const std::string chosen = Chosen();
  EXPECT_EQ(chosen.rfind("failed: ", 0), 0u) << chosen;
  EXPECT_NE(chosen.find(programDirectory + "/DaTa"), std::string::npos) << chosen;
  EXPECT_NE(chosen.find(xdgDataHome + "/autostudy"), std::string::npos) << chosen;
  EXPECT_NE(chosen.find("check"), std::string::npos) << chosen;
}

struct HomesCase {
  platform::DataHomes homes;
  std::string expected;
};

TEST(UserDataDirectoryTest, FollowsTheUsersDataHome) {
  for (const HomesCase& c : {
           HomesCase{{"/data", "/home/u"}, "/data/autostudy"},
           HomesCase{{"", "/home/u"}, "/home/u/.local/share/autostudy"},
           // A relative data home is to be ignored.
           HomesCase{{"relative/data", "/home/u"}, "/home/u/.local/share/autostudy"},
           HomesCase{{"", ""}, ""},
       }) {
    EXPECT_EQ(platform::UserDataDirectory(c.homes), c.expected) << c.homes.xdgDataHome;
  }
}

}  // namespace
}  // namespace autostudy
