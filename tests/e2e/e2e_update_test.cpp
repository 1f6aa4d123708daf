// An update as a user meets it: the service offers a newer version, the main program fetches
// the signed updater, starts it and ends, and the updater puts the new program next to the old
// one, which the next start runs.
// The build's updater reads the build's settings, so this test needs the default demo set-up:
// the update service on 127.0.0.1:8443 with the demo CA the build made. The programs run from a
// folder of their own, and the build tree's key and CA files are hidden from them: what they
// trust must be built in.

#include <sys/stat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <optional>
#include <random>

#include "e2e_support.h"
#include "platform/code_signature.h"
#include "platform/codepage.h"
#include "settings/settings.h"

namespace autostudy::e2e {
namespace {

const std::filesystem::path kDemoTls = DEMO_TLS_DIR;

// A program as the publisher serves it: some bytes with the build's signature block. When it
// runs, it notes beside its folder who handed over to it, and ends.
std::string SignedProgram(const Settings& settings) {
  std::string payload =
      "#!/bin/sh\necho \"$AUTOSTUDY_HANDED_OVER_BY\" > \"$(dirname \"$0\")/../saved-ran\"\nexit "
      "0\n";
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
// tree's publisher key and CA files are empty, and with a user data folder of its own; its
// children (the updater, a saved version) inherit both.
std::vector<std::string> WithBuildTrustFilesHidden(const std::filesystem::path& program,
                                                   const std::filesystem::path& dataHome,
                                                   const std::vector<std::string>& args) {
  const std::string signingDir = std::filesystem::path(SIGNING_KEY_FILE).parent_path().string();
  std::vector<std::string> line{
      "-m",
      "--propagation",
      "private",
      "/bin/sh",
      "-c",
      "mount -t tmpfs hidden '" + signingDir + "' && mount -t tmpfs hidden '" + kDemoTls.string() +
          "' && test ! -e '" + (kDemoTls / "ca.pem").string() + "' && XDG_DATA_HOME='" +
          dataHome.string() + "' exec \"$0\" \"$@\"",
      program.string()};
  line.insert(line.end(), args.begin(), args.end());
  return line;
}

// One start of 1.1.4 without update.exe fetches the updater and starts it; it saves 1.1.5
// beside the program. The next start runs that 1.1.5; once the service offers 1.1.4 again (the
// release taken back), the start runs 1.1.4 itself and says so in the log.
TEST(UpdateTest, OneStartUpdatesAndTheNextRunsTheSavedVersionWhileTheServiceOffersIt) {
  const Settings& settings = BuildSettings();
  if (settings.updateServiceBase != "https://127.0.0.1:8443/" ||
      settings.caPem != ReadFile(kDemoTls / "ca.pem") || std::string(SIGNING_KEY_FILE).empty())
    GTEST_SKIP() << "the build is not set up for the demo update service";

  TempDirectory work;
  const std::filesystem::path served = work.Path() / "served-program";
  const std::string newProgram = SignedProgram(settings);
  ASSERT_FALSE(newProgram.empty());
  std::ofstream(served, std::ios::binary) << newProgram;
  const std::filesystem::path dataHome = work.Path() / "data-home";
  std::filesystem::create_directories(dataHome);

  std::optional<DemoServerProcess> server;
  server.emplace(work.Path(), kDemoTls,
                 std::vector<std::string>{"--site-port", "0", "--update-port", "8443",
                                          "--offer-version", "1.1.5", "--new-program",
                                          served.string(), "--updater", UPDATER_PROGRAM});
  ASSERT_TRUE(server->Ready()) << "is port 8443 free? " << server->Output();

  const std::filesystem::path programs = MakeProgramDirectory(work.Path());
  const std::filesystem::path driverFile = programs / "autostudy-driver";
  const std::filesystem::path updaterFile = programs / "update.exe";
  const std::string driverBefore = ReadFile(driverFile);
  const std::string updaterServed = ReadFile(updaterFile);
  std::filesystem::remove(updaterFile);
  const auto start = [&](const char* name) {
    return std::make_unique<ChildProcess>(
        "/usr/bin/unshare",
        WithBuildTrustFilesHidden(driverFile, dataHome,
                                  {"--site", server->SiteAddress(), "--timeout", "120"}),
        work.Path() / (std::string(name) + ".out"), work.Path() / (std::string(name) + ".err"));
  };

  // The first start: the updater is fetched, and the check goes on to start it.
  auto first = start("first");
  ASSERT_TRUE(first->Started());
  EXPECT_EQ(first->WaitForExit(std::chrono::seconds(120)), 3)
      << ReadFile(work.Path() / "first.err");
  EXPECT_THAT(ReadFile(work.Path() / "first.err"),
              ::testing::HasSubstr("autostudy: version 1.1.5 is available; the updater has been "
                                   "started\n"));
  EXPECT_EQ(ReadFile(updaterFile), updaterServed);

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
  EXPECT_TRUE(platform::VerifiedProgramRelease(platform::Utf8ToGbk(fetched.string()),
                                               settings.publisherKeyPem));
  // The old program stays as it was; nothing replaced it.
  EXPECT_EQ(ReadFile(driverFile), driverBefore);
  // The updater now waits for its success box to be answered; the group ends with it.
  first->KillGroup();

  // The next start runs the saved 1.1.5, marked as handed over to by this program.
  const std::filesystem::path savedRan = work.Path() / "saved-ran";
  auto second = start("second");
  EXPECT_EQ(second->WaitForExit(std::chrono::seconds(120)), 3)
      << ReadFile(work.Path() / "second.err");
  EXPECT_THAT(ReadFile(work.Path() / "second.err"),
              ::testing::HasSubstr("autostudy: version 1.1.5 saved at " + fetched.string() +
                                   " has been started\n"));
  EXPECT_TRUE(WaitUntil(std::chrono::seconds(10), [&] {
    return ReadFile(savedRan) == driverFile.string() + "\n";
  })) << ReadFile(savedRan);
  second->KillGroup();

  // The service takes 1.1.5 back: 1.1.4 runs, and its log says once why.
  server.reset();
  server.emplace(work.Path(), kDemoTls,
                 std::vector<std::string>{"--site-port", "0", "--update-port", "8443",
                                          "--offer-version", "1.1.4"});
  ASSERT_TRUE(server->Ready()) << server->Output();
  std::filesystem::remove(savedRan);
  auto third = start("third");
  const std::string takenBack = Utf8(u8"更新服务不再提供已保存的 1.1.5 版（") + fetched.string() +
                                Utf8(u8"），本次不启动它\n");
  const bool running = WaitUntil(std::chrono::seconds(90), [&] {
    return ReadFile(work.Path() / "third.out").find(Utf8(u8"Quillora,启动就绪")) !=
           std::string::npos;
  });
  const std::string log = ReadFile(work.Path() / "third.out");
  EXPECT_TRUE(running) << log << ReadFile(work.Path() / "third.err");
  // Each log line carries its time in front.
  EXPECT_THAT(log, ::testing::HasSubstr(" ] " + takenBack + " [ "));
  EXPECT_LT(log.find(takenBack), log.find(Utf8(u8" ] Quillora全自动学习工具 V1.1.4\n")));
  size_t mentions = 0;
  for (size_t at = log.find(takenBack); at != std::string::npos; at = log.find(takenBack, at + 1))
    ++mentions;
  EXPECT_EQ(mentions, 1u);
  EXPECT_FALSE(std::filesystem::exists(savedRan));
  third->KillGroup();
}

}  // namespace
}  // namespace autostudy::e2e
