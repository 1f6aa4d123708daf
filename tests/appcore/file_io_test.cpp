// Whole-file reads and writes, and the directory helpers.

#include "appcore/file_io.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "fast_clock.h"
#include "file_bytes.h"
#include "local_server.h"

namespace autostudy {
namespace {

namespace fs = std::filesystem;

TEST(DirectoryPartOfTest, Table) {
  struct Case {
    const char* path;
    bool addSeparator;
    const char* expected;
  };
  const Case cases[] = {
      {"C:/a/b.txt", false, "C:/a"},     {"C:/a.b/c", false, "C:/a.b/c"},
      {"C:/a/b/", false, "C:/a/b"},      {"C:\\a\\b.txt", false, "C:/a"},
      {"C:/a/b.txt", true, "C:/a/"},     {"/opt/app/DaTa/WebView2Plus.dll", false, "/opt/app/DaTa"},
      {"/opt/app//", false, "/opt/app"}, {"/opt/学习/工具.dll", false, "/opt/学习"},
      {"name.dll", false, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DirectoryPartOf(c.path, c.addSeparator), c.expected) << c.path;
  }
}

TEST(FileHelpersTest, EnsureDirectoryCreatesWholePath) {
  testsupport::TempDir root;
  EXPECT_TRUE(EnsureDirectory(root.Path() + "/a/b\\c"));
  EXPECT_TRUE(fs::is_directory(root.Path() + "/a/b/c"));
  // A folder that is already there counts as success, also with a separator at the end.
  EXPECT_TRUE(EnsureDirectory(root.Path() + "/a/b/c/"));
  testsupport::WriteFileBytes(root.File("file"), "x");
  EXPECT_FALSE(EnsureDirectory(root.File("file") + "/below"));
}

mode_t ModeOf(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

// Whatever the umask, what the program makes is the user's alone; a file it replaces keeps what
// its owner gave it.
TEST(FileHelpersTest, FoldersAndFilesMadeAreTheUsersAlone) {
  testsupport::TempDir root;
  test::FastClock clock;
  const mode_t umaskBefore = umask(0);
  chmod(root.Path().c_str(), 0755);
  EXPECT_TRUE(EnsureDirectory(root.Path() + "/a/b"));
  EXPECT_TRUE(WriteWholeFile(root.Path() + "/c/d/kit.dll", "new", true, clock));
  testsupport::WriteFileBytes(root.File("old.dll"), "old");
  chmod(root.File("old.dll").c_str(), 0644);
  EXPECT_TRUE(WriteWholeFile(root.File("old.dll"), "newer", false, clock));
  umask(umaskBefore);
  for (const char* folder : {"/a", "/a/b", "/c", "/c/d"}) {
    EXPECT_EQ(ModeOf(root.Path() + folder), 0700u) << folder;
  }
  EXPECT_EQ(ModeOf(root.Path() + "/c/d/kit.dll"), 0600u);
  EXPECT_EQ(ModeOf(root.File("old.dll")), 0644u);
  EXPECT_EQ(ModeOf(root.Path()), 0755u);
}

// Only the folder asked for is closed, and only to others: its parents, a folder of another
// owner and a plain file stay as they are.
TEST(FileHelpersTest, EnsurePrivateDirectoryClosesTheUsersOwnFolderToOthersOnly) {
  testsupport::TempDir root;
  const std::string open = root.File("open");
  std::filesystem::create_directories(open + "/data");
  chmod(open.c_str(), 0755);
  chmod((open + "/data").c_str(), 0775);
  EXPECT_TRUE(IsOpenToOthers(open + "/data"));
  EXPECT_TRUE(EnsurePrivateDirectory(open + "/data"));
  EXPECT_EQ(ModeOf(open + "/data"), 0700u);
  EXPECT_FALSE(IsOpenToOthers(open + "/data"));
  EXPECT_EQ(ModeOf(open), 0755u);

  std::filesystem::create_directory(root.File("readonly"));
  chmod(root.File("readonly").c_str(), 0555);
  EXPECT_TRUE(EnsurePrivateDirectory(root.File("readonly")));
  EXPECT_EQ(ModeOf(root.File("readonly")), 0500u);

  testsupport::WriteFileBytes(root.File("file"), "x");
  chmod(root.File("file").c_str(), 0644);
  EXPECT_FALSE(EnsurePrivateDirectory(root.File("file")));
  EXPECT_EQ(ModeOf(root.File("file")), 0644u);

  if (geteuid() == 0) {
    std::filesystem::create_directory(root.File("shared"));
    ASSERT_EQ(chown(root.File("shared").c_str(), 65534, 65534), 0);
    chmod(root.File("shared").c_str(), 0777);
    EXPECT_TRUE(EnsurePrivateDirectory(root.File("shared")));
    EXPECT_EQ(ModeOf(root.File("shared")), 0777u);
    // Shared on purpose by its owner: not the user's to be warned of.
    EXPECT_FALSE(IsOpenToOthers(root.File("shared")));
  }
}

TEST(FileHelpersTest, ReadWholeFileInPiecesLettingEventsRun) {
  testsupport::TempDir root;
  test::FastClock clock;
  // The 17 bytes beyond three mebibytes leave a short last piece for a reader that works in round
  // sizes.
  std::string bytes(3 * 1024 * 1024 + 17, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
  testsupport::WriteFileBytes(root.File("big"), bytes);
  // Compared inside EXPECT_TRUE so that a mismatch does not print megabytes of binary data.
  EXPECT_TRUE(ReadWholeFile(root.File("big"), clock) == bytes);
  EXPECT_GE(clock.PumpCount(), 3);
  EXPECT_EQ(ReadWholeFile(root.File("missing"), clock), "");
}

TEST(FileHelpersTest, WriteWholeFileCreatesAndReplaces) {
  testsupport::TempDir root;
  test::FastClock clock;
  const std::string path = root.Path() + "/new/dir/file.bin";
  // The length is given because the text would otherwise end at its zero byte. The flag true
  // allows the missing folders to be made; with false, the write into absent below fails.
  EXPECT_TRUE(WriteWholeFile(path, std::string("a\0b", 3), true, clock));
  EXPECT_EQ(testsupport::ReadFileBytes(path), std::string("a\0b", 3));
  EXPECT_TRUE(WriteWholeFile(path, "", false, clock));
  EXPECT_TRUE(fs::exists(path));
  EXPECT_EQ(fs::file_size(path), 0u);
  EXPECT_FALSE(WriteWholeFile(root.Path() + "/absent/file.bin", "x", false, clock));
  // Only the file itself is left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(root.Path() + "/new/dir"), {}), 1);
}

TEST(FileHelpersTest, ReplacedFileStaysIntactForItsReader) {
  testsupport::TempDir root;
  test::FastClock clock;
  const std::string path = root.File("kit.dll");
  testsupport::WriteFileBytes(path, "old content");
  // The open descriptor stays with the old file, so the new content has to arrive as another file
  // under the same name, not by overwriting this one.
  const int reader = open(path.c_str(), O_RDONLY);
  ASSERT_GE(reader, 0);
  EXPECT_TRUE(WriteWholeFile(path, "new content!", true, clock));
  char buffer[32] = {};
  // "old content" has 11 bytes and its replacement 12, so an overwrite in place would show in the
  // count as well.
  EXPECT_EQ(pread(reader, buffer, sizeof buffer, 0), 11);
  EXPECT_STREQ(buffer, "old content");
  close(reader);
  EXPECT_EQ(testsupport::ReadFileBytes(path), "new content!");
}

}  // namespace
}  // namespace autostudy
