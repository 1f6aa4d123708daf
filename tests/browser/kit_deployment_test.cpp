// Deployment of the embedded kit into a program directory of the test's own, and the binding of
// its exports.

#include "browser/kit_deployment.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "browser/kit_binding.h"
#include "fast_clock.h"
#include "local_server.h"
#include "shell/app_context.h"

namespace autostudy {
namespace {

namespace fs = std::filesystem;

const std::string kKitName = "WebView2Plus.dll";

std::string FileBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), {}};
}

void PutFile(const std::string& path, const std::string& bytes) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

bool IsLoaded(const std::string& path) {
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (handle) dlclose(handle);
  return handle != nullptr;
}

class KitDeploymentTest : public testing::Test {
 protected:
  // A fresh program start in the test's program directory.
  std::unique_ptr<AppContext> Start() {
    return std::make_unique<AppContext>(Settings{}, program_.Path(), clock_);
  }

  std::string DataDirectory() const { return program_.Path() + "/DaTa"; }
  std::string DataCopy() const { return DataDirectory() + "/" + kKitName; }
  std::string ProgramCopy() const { return program_.File(kKitName); }

  testsupport::TempDir program_;
  std::shared_ptr<test::FastClock> clock_ = std::make_shared<test::FastClock>();
};

TEST_F(KitDeploymentTest, FirstStartWritesDataCopyAndLoadsIt) {
  ASSERT_GT(EmbeddedKit().size(), 10000u);
  auto context = Start();
  std::string directory = DataDirectory();
  DeployKit(*context, directory);

  EXPECT_EQ(directory, DataDirectory() + "/");
  EXPECT_TRUE(FileBytes(DataCopy()) == EmbeddedKit());
  EXPECT_TRUE(IsLoaded(DataCopy()));
  EXPECT_FALSE(fs::exists(ProgramCopy()));
  EXPECT_TRUE(context->kitDeployed);
  EXPECT_EQ(context->releasedFiles.count(kKitName), 1u);

  // Later calls with no directory do nothing.
  std::string none;
  DeployKit(*context, none);
  EXPECT_EQ(none, "");
}

TEST_F(KitDeploymentTest, SecondStartLeavesIdenticalCopyUntouched) {
  std::string directory = DataDirectory();
  DeployKit(*Start(), directory);
  const auto old = fs::file_time_type::clock::now() - std::chrono::hours(24 * 365);
  fs::last_write_time(DataCopy(), old);

  std::string again = DataDirectory();
  DeployKit(*Start(), again);
  EXPECT_EQ(fs::last_write_time(DataCopy()), old);
  EXPECT_TRUE(FileBytes(DataCopy()) == EmbeddedKit());
}

TEST_F(KitDeploymentTest, DifferentCopyIsReplaced) {
  const std::string kit(EmbeddedKit());
  const std::string stale[] = {"garbage", "", kit.substr(0, kit.size() / 2), kit + "x"};
  for (const std::string& content : stale) {
    testsupport::TempDir program;
    const std::string copy = program.Path() + "/DaTa/" + kKitName;
    PutFile(copy, content);
    AppContext context(Settings{}, program.Path(), clock_);
    std::string directory = program.Path() + "/DaTa";
    DeployKit(context, directory);
    EXPECT_TRUE(FileBytes(copy) == kit) << content.size() << " bytes before";
    EXPECT_TRUE(IsLoaded(copy));
  }
}

TEST_F(KitDeploymentTest, CopyNextToProgramWinsAndIsBroughtUpToDate) {
  PutFile(ProgramCopy(), "an older kit");
  auto context = Start();
  std::string directory = DataDirectory();
  std::string released;
  EXPECT_TRUE(ReleaseEmbeddedFile(*context, EmbeddedKit(), kKitName, directory, released, false));

  EXPECT_EQ(released, ProgramCopy());
  EXPECT_TRUE(FileBytes(ProgramCopy()) == EmbeddedKit());
  EXPECT_TRUE(IsLoaded(ProgramCopy()));
  EXPECT_FALSE(fs::exists(DataDirectory()));
  EXPECT_EQ(directory, DataDirectory());
}

TEST_F(KitDeploymentTest, UnloadableFileIsAlsoPutNextToProgram) {
  auto context = Start();
  std::string directory = DataDirectory();
  std::string released;
  EXPECT_TRUE(
      ReleaseEmbeddedFile(*context, "not a library", "Broken.dll", directory, released, false));
  EXPECT_EQ(released, program_.File("Broken.dll"));
  EXPECT_EQ(FileBytes(DataDirectory() + "/Broken.dll"), "not a library");
  EXPECT_EQ(FileBytes(program_.File("Broken.dll")), "not a library");
}

TEST_F(KitDeploymentTest, ReleasedNameIsNotReleasedAgain) {
  auto context = Start();
  std::string directory = DataDirectory();
  std::string released;
  ReleaseEmbeddedFile(*context, "first", "Data.bin", directory, released, false);
  fs::remove(DataDirectory() + "/Data.bin");
  fs::remove(program_.File("Data.bin"));
  released.clear();
  EXPECT_TRUE(ReleaseEmbeddedFile(*context, "second", "Data.bin", directory, released, false));
  EXPECT_EQ(released, "");
  EXPECT_FALSE(fs::exists(DataDirectory() + "/Data.bin"));
}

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
  EXPECT_TRUE(EnsureDirectory(root.Path() + "/a/b/c/"));
  PutFile(root.File("file"), "x");
  EXPECT_FALSE(EnsureDirectory(root.File("file") + "/below"));
}

TEST(FileHelpersTest, ReadWholeFileInPiecesLettingEventsRun) {
  testsupport::TempDir root;
  test::FastClock clock;
  std::string bytes(3 * 1024 * 1024 + 17, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
  PutFile(root.File("big"), bytes);
  EXPECT_TRUE(ReadWholeFile(root.File("big"), clock) == bytes);
  EXPECT_GE(clock.PumpCount(), 3);
  EXPECT_EQ(ReadWholeFile(root.File("missing"), clock), "");
}

TEST(FileHelpersTest, WriteWholeFileCreatesAndReplaces) {
  testsupport::TempDir root;
  test::FastClock clock;
  const std::string path = root.Path() + "/new/dir/file.bin";
  EXPECT_TRUE(WriteWholeFile(path, std::string("a\0b", 3), true, clock));
  EXPECT_EQ(FileBytes(path), std::string("a\0b", 3));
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
  PutFile(path, "old content");
  const int reader = open(path.c_str(), O_RDONLY);
  ASSERT_GE(reader, 0);
  EXPECT_TRUE(WriteWholeFile(path, "new content!", true, clock));
  char buffer[32] = {};
  EXPECT_EQ(pread(reader, buffer, sizeof buffer, 0), 11);
  EXPECT_STREQ(buffer, "old content");
  close(reader);
  EXPECT_EQ(FileBytes(path), "new content!");
}

TEST(FileHelpersTest, LoadDllLoadsLibrariesOnly) {
  testsupport::TempDir root;
  test::FastClock clock;
  const std::string library = root.File("kit.dll");
  const std::string garbage = root.File("garbage.dll");
  ASSERT_TRUE(WriteWholeFile(library, EmbeddedKit(), false, clock));
  PutFile(garbage, "garbage");
  for (Loader loader : {Loader::kUsual, Loader::kNative}) {
    EXPECT_NE(LoadDll(library, loader), nullptr);
    EXPECT_EQ(LoadDll(garbage, loader), nullptr);
    EXPECT_EQ(LoadDll(root.File("missing.dll"), loader), nullptr);
  }
}

TEST(KitBindingDeathTest, MissingExportEndsProgramNamingLibraryAndExport) {
  testsupport::TempDir program;
  AppContext context(Settings{}, program.Path(), std::make_shared<test::FastClock>());
  std::string directory = program.Path() + "/DaTa";
  std::string released;
  ReleaseEmbeddedFile(context, EmbeddedKit(), "WebView2Plus.dll", directory, released, false);
  EXPECT_NE(BindKitExport("webview2_startinit"), nullptr);
  EXPECT_EXIT(BindKitExport("no_such_export"), testing::ExitedWithCode(1),
              "WebView2Plus\\.dll.*no_such_export");
}

TEST(KitBindingDeathTest, MissingLibraryEndsProgramNamingLibraryAndExport) {
  // A new process, in which no kit has been loaded.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(CallKitStartInit("/tmp"), testing::ExitedWithCode(1),
              "WebView2Plus\\.dll.*webview2_startinit");
}

}  // namespace
}  // namespace autostudy
