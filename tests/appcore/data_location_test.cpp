#include "appcore/data_location.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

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

mode_t ModeOf(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

// Made by the child's user, as an earlier version of the program would have made it.
void MakeUsersOwnFolder(const std::string& path, mode_t mode) {
  std::filesystem::create_directory(path);
  if (geteuid() == 0) ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
  chmod(path.c_str(), mode);
}

// Under the common umask 022 the data folder and the folders made on the way to it are the
// user's alone; one of the user's own is closed to others, and one of another owner, shared with
// the user on purpose, stays as it is.
TEST_F(DataLocationTest, TheDataFolderIsTheUsersAloneWhateverTheUmask) {
  struct Case {
    const char* name;
    mode_t programMode;
    std::function<void(const std::string& data)> before;
    std::string xdgDataHome;
    std::string chosen;
    std::vector<std::pair<std::string, mode_t>> modes;
  };
  const std::string deeper = xdgDataHome + "/deeper/share";
  const Case cases[] = {
      {"new beside the program",
       0777,
       nullptr,
       xdgDataHome,
       programDirectory + "/DaTa",
       {{programDirectory + "/DaTa", 0700}}},
      {"new in the user's data home, with its missing parents",
       0555,
       nullptr,
       deeper,
       deeper + "/autostudy",
       {{xdgDataHome + "/deeper", 0700}, {deeper, 0700}, {deeper + "/autostudy", 0700}}},
      {"the user's own, left open by an earlier version",
       0777,
       [](const std::string& data) { MakeUsersOwnFolder(data, 0755); },
       xdgDataHome,
       programDirectory + "/DaTa",
       {{programDirectory + "/DaTa", 0700}}},
      {"the user's own, read-only, gains no access",
       0777,
       [](const std::string& data) { MakeUsersOwnFolder(data, 0555); },
       xdgDataHome,
       xdgDataHome + "/autostudy",
       {{programDirectory + "/DaTa", 0500}, {xdgDataHome + "/autostudy", 0700}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(programDirectory);
    std::filesystem::remove_all(xdgDataHome + "/autostudy");
    std::filesystem::remove_all(xdgDataHome + "/deeper");
    std::filesystem::create_directory(programDirectory);
    chmod(programDirectory.c_str(), c.programMode);
    if (c.before) c.before(programDirectory + "/DaTa");
    const std::string chosen = ChosenAsUser([&] {
      umask(022);
      return ChooseDataDirectory(platform::ProgramPath(programDirectory), {c.xdgDataHome, home});
    });
    EXPECT_EQ(chosen, c.chosen);
    for (const auto& [path, mode] : c.modes) EXPECT_EQ(ModeOf(path), mode) << path;
  }
}

TEST_F(DataLocationTest, AFolderOfAnotherOwnerSharedWithTheUserStaysAsItIs) {
  if (geteuid() != 0) GTEST_SKIP() << "needs a second user";
  chmod(programDirectory.c_str(), 0777);
  std::filesystem::create_directory(programDirectory + "/DaTa");
  chmod((programDirectory + "/DaTa").c_str(), 0777);
  EXPECT_EQ(Chosen(), programDirectory + "/DaTa");
  EXPECT_EQ(ModeOf(programDirectory + "/DaTa"), 0777u);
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
