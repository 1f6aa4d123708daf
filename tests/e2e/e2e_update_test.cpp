// An update as a user meets it: the service offers a newer version, the main program starts the
// signed updater beside it and ends, and the updater puts the new program next to the old one.
// The build's updater reads the build's settings, so this test needs the default demo set-up:
// the update service on 127.0.0.1:8443 with the demo CA the build made. The programs run from a
// folder of their own, and the build tree's key and CA files are hidden from them: what they
// trust must be built in.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "e2e_support.h"
#include "platform/code_signature.h"
#include "platform/codepage.h"
#include "settings/settings.h"

namespace autostudy::e2e {
namespace {

const std::filesystem::path kDemoTls = DEMO_TLS_DIR;

// A program as the publisher serves it: some bytes with the build's signature block.
std::string SignedProgram(const Settings& settings) {
  std::string payload = "#!/bin/sh\necho new version\nexit 0\n";
  std::mt19937 random(7);
  for (int i = 0; i < 300'000; ++i) payload.push_back(static_cast<char>(random()));
  const platform::SignedRelease release{platform::GbkToUtf8(settings.publisherName),
                                        Utf8(u8"Quillora全自动学习工具"), "program", "1.1.5"};
  return platform::SignProgramBytes(payload, ReadFile(SIGNING_KEY_FILE), release);
}

// The argument vector of a running process whose program is path, or empty.
std::vector<std::string> CommandLineOfProgram(const std::filesystem::path& path) {
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::error_code error;
    if (std::filesystem::read_symlink(entry.path() / "exe", error) != path) continue;
    const std::string raw = ReadFile(entry.path() / "cmdline");
    std::vector<std::string> args;
    for (size_t begin = 0; begin < raw.size();) {
      const size_t end = raw.find('\0', begin);
      args.push_back(raw.substr(begin, end - begin));
      begin = end + 1;
    }
    return args;
  }
  return {};
}

// Runs program with args in a mount namespace of its own in which the folders holding the build
// tree's publisher key and CA files are empty; its children (the updater) inherit it.
std::vector<std::string> WithBuildTrustFilesHidden(const std::filesystem::path& program,
                                                   const std::vector<std::string>& args) {
  const std::string signingDir = std::filesystem::path(SIGNING_KEY_FILE).parent_path().string();
  std::vector<std::string> line{
      "-m",
      "--propagation",
      "private",
      "/bin/sh",
      "-c",
      "mount -t tmpfs hidden '" + signingDir + "' && mount -t tmpfs hidden '" + kDemoTls.string() +
          "' && test ! -e '" + (kDemoTls / "ca.pem").string() + "' && exec \"$0\" \"$@\"",
      program.string()};
  line.insert(line.end(), args.begin(), args.end());
  return line;
}

TEST(UpdateTest, MainProgramHandsOverToTheUpdaterWhichFetchesTheNewProgram) {
  const Settings& settings = BuildSettings();
  if (settings.updateServiceBase != "https://127.0.0.1:8443/" ||
      settings.caPem != ReadFile(kDemoTls / "ca.pem") || std::string(SIGNING_KEY_FILE).empty())
    GTEST_SKIP() << "the build is not set up for the demo update service";

  TempDirectory work;
  const std::filesystem::path served = work.Path() / "served-program";
  const std::string newProgram = SignedProgram(settings);
  ASSERT_FALSE(newProgram.empty());
  std::ofstream(served, std::ios::binary) << newProgram;

  DemoServerProcess server(work.Path(), kDemoTls,
                           {"--site-port", "0", "--update-port", "8443", "--offer-version", "1.1.5",
                            "--new-program", served.string()});
  ASSERT_TRUE(server.Ready()) << "is port 8443 free? " << server.Output();

  const std::filesystem::path programs = MakeProgramDirectory(work.Path());
  const std::filesystem::path driverFile = programs / "autostudy-driver";
  const std::filesystem::path updaterFile = programs / "update.exe";
  const std::string driverBefore = ReadFile(driverFile);
  const std::string updaterBefore = ReadFile(updaterFile);

  ChildProcess driver(
      "/usr/bin/unshare",
      WithBuildTrustFilesHidden(driverFile, {"--site", server.SiteAddress(), "--timeout", "120"}),
      work.Path() / "driver.out", work.Path() / "driver.err");
  ASSERT_TRUE(driver.Started());
  // The main program ends during start-up, once it has started the updater.
  EXPECT_EQ(driver.WaitForExit(std::chrono::seconds(120)), 3)
      << ReadFile(work.Path() / "driver.err");

  const std::filesystem::path fetched = programs / Utf8(u8"Quillora全自动学习工具1.1.5.exe");
  std::vector<std::string> updaterLine;
  struct stat entry {};
  // The updater checks the whole file's signature before it marks the file executable.
  const bool complete = WaitUntil(std::chrono::seconds(60), [&] {
    if (updaterLine.empty()) updaterLine = CommandLineOfProgram(updaterFile);
    return ReadFile(fetched) == newProgram && stat(fetched.c_str(), &entry) == 0 &&
           (entry.st_mode & S_IXUSR) != 0;
  });
  // The updater verified the new program and connected to the service with the built-in key
  // and CA alone.
  EXPECT_EQ(updaterLine, (std::vector<std::string>{updaterFile.string(),
                                                   Utf8(u8"Quillora全自动学习工具"), "1.1.4"}));
  ASSERT_TRUE(complete) << "the new program was not fetched completely and made executable";
  // Paths are program texts (GBK) there.
  EXPECT_TRUE(platform::VerifiedProgramRelease(platform::Utf8ToGbk(fetched.string()),
                                               settings.publisherKeyPem));

  // The old programs stay as they were; nothing replaced them.
  EXPECT_EQ(ReadFile(driverFile), driverBefore);
  EXPECT_EQ(ReadFile(updaterFile), updaterBefore);
  // The updater now waits for its success box to be answered; the group ends with the driver.
  driver.KillGroup();
}

}  // namespace
}  // namespace autostudy::e2e
