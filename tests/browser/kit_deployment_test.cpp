// Deployment of the embedded kit into a program directory of the test's own, and the binding of
// its exports.

#include "browser/kit_deployment.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "appcore/app_context.h"
#include "browser/kit_binding.h"
#include "fast_clock.h"
#include "file_bytes.h"
#include "local_server.h"

namespace autostudy {
namespace {

namespace fs = std::filesystem;

const std::string kKitName = "WebView2Plus.dll";

bool IsLoaded(const std::string& path) {
  // RTLD_NOLOAD yields a handle only when the library is already in the process, so asking never
  // loads it. A handle obtained this way still adds a reference, which dlclose gives back.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (handle) dlclose(handle);
  return handle != nullptr;
}

// The program directory lasts for one test, while each Start() makes a new context over it. Two
// starts in one test therefore share the files on disk but not the context's record of what was
// deployed or released.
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
  // Under the common umask the data folder and the copy in it are still the user's alone.
  const mode_t umaskBefore = umask(022);
  DeployKit(*context, directory);
  umask(umaskBefore);

  EXPECT_EQ(directory, DataDirectory() + "/");
  EXPECT_EQ(fs::status(DataDirectory()).permissions(), fs::perms::owner_all);
  EXPECT_EQ(fs::status(DataCopy()).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_TRUE(testsupport::ReadFileBytes(DataCopy()) == EmbeddedKit());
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
  // The temporary context is gone at the end of the statement, so the later call is a true second
  // start that can rely on the file alone.
  DeployKit(*Start(), directory);
  // Equal bytes cannot show whether the file was written again, but its time can. A rewrite would
  // replace the date of 365 days ago with the present one.
  const auto old = fs::file_time_type::clock::now() - std::chrono::hours(24 * 365);
  fs::last_write_time(DataCopy(), old);

  std::string again = DataDirectory();
  DeployKit(*Start(), again);
  EXPECT_EQ(fs::last_write_time(DataCopy()), old);
  EXPECT_TRUE(testsupport::ReadFileBytes(DataCopy()) == EmbeddedKit());
}

TEST_F(KitDeploymentTest, DifferentCopyIsReplaced) {
  const std::string kit(EmbeddedKit());
  // Four ways to differ: other content, nothing, the first half of the kit, and the kit with one
  // byte more. The last two agree with the kit over their shared length, so comparing only that
  // part would miss them, and writing without truncating would leave the extra byte.
  const std::string stale[] = {"garbage", "", kit.substr(0, kit.size() / 2), kit + "x"};
  for (const std::string& content : stale) {
    // A directory for each round gives a path from which nothing has been loaded yet, so IsLoaded
    // speaks for this round's copy.
    testsupport::TempDir program;
    const std::string copy = program.Path() + "/DaTa/" + kKitName;
    testsupport::WriteFileBytes(copy, content);
    AppContext context(Settings{}, program.Path(), clock_);
    std::string directory = program.Path() + "/DaTa";
    DeployKit(context, directory);
    EXPECT_TRUE(testsupport::ReadFileBytes(copy) == kit) << content.size() << " bytes before";
    EXPECT_TRUE(IsLoaded(copy));
  }
}

TEST_F(KitDeploymentTest, CopyNextToProgramWinsAndIsBroughtUpToDate) {
  testsupport::WriteFileBytes(ProgramCopy(), "an older kit");
  auto context = Start();
  std::string directory = DataDirectory();
  std::string released;
  EXPECT_TRUE(ReleaseEmbeddedFile(*context, EmbeddedKit(), kKitName, directory, released, false));

  EXPECT_EQ(released, ProgramCopy());
  EXPECT_TRUE(testsupport::ReadFileBytes(ProgramCopy()) == EmbeddedKit());
  EXPECT_TRUE(IsLoaded(ProgramCopy()));
  // When a copy next to the program exists, it alone is updated and loaded. The data directory is
  // not even created, and its name comes back without the added slash.
  EXPECT_FALSE(fs::exists(DataDirectory()));
  EXPECT_EQ(directory, DataDirectory());
}

TEST_F(KitDeploymentTest, UnloadableFileIsAlsoPutNextToProgram) {
  auto context = Start();
  std::string directory = DataDirectory();
  std::string released;
  EXPECT_TRUE(
      ReleaseEmbeddedFile(*context, "not a library", "Broken.dll", directory, released, false));
  // The file is written to the data directory first, and because it cannot be loaded from there,
  // to the program directory too. The second place is the one reported, and the call returns true
  // although the content is no library.
  EXPECT_EQ(released, program_.File("Broken.dll"));
  EXPECT_EQ(testsupport::ReadFileBytes(DataDirectory() + "/Broken.dll"), "not a library");
  EXPECT_EQ(testsupport::ReadFileBytes(program_.File("Broken.dll")), "not a library");
}

TEST_F(KitDeploymentTest, ReleasedNameIsNotReleasedAgain) {
  auto context = Start();
  std::string directory = DataDirectory();
  std::string released;
  // "first" is no library either, so it ends up in both directories, and both copies are removed
  // below. An empty result and a missing file then show that the second call stopped at the
  // remembered name.
  ReleaseEmbeddedFile(*context, "first", "Data.bin", directory, released, false);
  fs::remove(DataDirectory() + "/Data.bin");
  fs::remove(program_.File("Data.bin"));
  released.clear();
  EXPECT_TRUE(ReleaseEmbeddedFile(*context, "second", "Data.bin", directory, released, false));
  EXPECT_EQ(released, "");
  EXPECT_FALSE(fs::exists(DataDirectory() + "/Data.bin"));
}

TEST(KitBindingDeathTest, MissingExportEndsProgramNamingLibraryAndExport) {
  testsupport::TempDir program;
  AppContext context(Settings{}, program.Path(), std::make_shared<test::FastClock>());
  std::string directory = program.Path() + "/DaTa";
  std::string released;
  ReleaseEmbeddedFile(context, EmbeddedKit(), "WebView2Plus.dll", directory, released, false);
  // Finding a known export first shows that the kit is loaded, so the exit below can only come
  // from the unknown name. EXPECT_EXIT runs its statement in a child process, which lets this one
  // go on, and matches the pattern against the child's error output.
  EXPECT_NE(BindKitExport("webview2_startinit"), nullptr);
  EXPECT_EXIT(BindKitExport("no_such_export"), testing::ExitedWithCode(1),
              "WebView2Plus\\.dll.*no_such_export");
}

// Tests before this one load the kit into the process, and a plainly forked child would inherit
// it. The threadsafe style starts the test program anew for the child instead.
TEST(KitBindingDeathTest, MissingLibraryEndsProgramNamingLibraryAndExport) {
  // A new process, in which no kit has been loaded.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(CallKitStartInit("/tmp"), testing::ExitedWithCode(1),
              "WebView2Plus\\.dll.*webview2_startinit");
}

}  // namespace
}  // namespace autostudy
