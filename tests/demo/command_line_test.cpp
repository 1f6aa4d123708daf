#include "server/command_line.h"

#include <gtest/gtest.h>

namespace autostudy::demo {
namespace {

// The values given for the ports, the offered version and the quoting differ from the defaults
// checked further down, so a switch that was parsed but not stored would show up.
TEST(CommandLineTest, ReadsEveryOption) {
  const CommandLine line =
      ParseCommandLine({"--site-port", "0", "--update-port", "9443", "--cert", "c.pem", "--key",
                        "k.pem", "--offer-version", "1.1.5", "--quot", "--new-program", "/tmp/p",
                        "--updater", "/tmp/u", "--track-seconds", "2"});
  // Stops here on a parse error and prints the parser's own message, since the options checked
  // below would tell nothing then.
  ASSERT_EQ(line.mode, CommandLine::Mode::kServe) << line.error;
  EXPECT_EQ(line.options.sitePort, 0);
  EXPECT_EQ(line.options.updatePort, 9443);
  EXPECT_EQ(line.options.certFile, "c.pem");
  EXPECT_EQ(line.options.keyFile, "k.pem");
  EXPECT_EQ(line.options.offerVersion, "1.1.5");
  EXPECT_TRUE(line.options.quoteEntities);
  EXPECT_EQ(line.options.newProgramPath, "/tmp/p");
  EXPECT_EQ(line.options.updaterPath, "/tmp/u");
  EXPECT_EQ(line.options.trackSeconds, 2);

  // A certificate and a key are the least that serving needs; leaving the key out is among the
  // rejected cases below.
  const CommandLine defaults = ParseCommandLine({"--cert", "c", "--key", "k"});
  EXPECT_EQ(defaults.options.sitePort, 8480);
  EXPECT_EQ(defaults.options.updatePort, 8443);
  EXPECT_EQ(defaults.options.offerVersion, "1.1.4");
  EXPECT_FALSE(defaults.options.quoteEntities);

  // Making certificates is a mode of its own and asks for neither certificate nor key, only for
  // the directory to write to.
  const CommandLine certs = ParseCommandLine({"--make-certs", "/tmp/d"});
  EXPECT_EQ(certs.mode, CommandLine::Mode::kMakeCerts);
  EXPECT_EQ(certs.certDirectory, "/tmp/d");
}

TEST(CommandLineTest, ReadsTheConventionsOfOtherPlatforms) {
  const SiteConventions usual = ParseCommandLine({"--cert", "c", "--key", "k"}).options.conventions;
  EXPECT_TRUE(usual == (SiteConventions{.https = false,
                                        .successCode = SuccessCode::k200,
                                        .signInPath = "/login",
                                        .lineTemplate = true,
                                        .progressDelay = std::chrono::seconds(0),
                                        .heartbeat = std::chrono::seconds(0),
                                        .introClip = false}));

  const CommandLine line = ParseCommandLine(
      {"--cert", "c", "--key", "k", "--https", "--success-code", "0000", "--sign-in-path",
       "/passport/signin", "--no-line-template", "--progress-delay", "30", "--heartbeat", "90",
       "--intro-clip", "--track-seconds", "3600"});
  ASSERT_EQ(line.mode, CommandLine::Mode::kServe) << line.error;
  EXPECT_TRUE(line.options.conventions ==
              (SiteConventions{.https = true,
                               .successCode = SuccessCode::kZeroText,
                               .signInPath = "/passport/signin",
                               .lineTemplate = false,
                               .progressDelay = std::chrono::seconds(30),
                               .heartbeat = std::chrono::seconds(90),
                               .introClip = true}));
  const SiteConventions pages = ParseCommandLine({"--cert", "c", "--key", "k", "--single-page",
                                                  "3000", "--real-player", "--person-check", "40"})
                                    .options.conventions;
  EXPECT_EQ(pages.singlePage, std::chrono::milliseconds(3000));
  EXPECT_TRUE(pages.realPlayer);
  EXPECT_EQ(pages.personCheck, std::chrono::seconds(40));
  // No lingering at all is still a single-page site.
  EXPECT_EQ(ParseCommandLine({"--cert", "c", "--key", "k", "--single-page", "0"})
                .options.conventions.singlePage,
            std::chrono::milliseconds(0));
  EXPECT_EQ(line.options.trackSeconds, 3600);

  const std::pair<const char*, SuccessCode> codes[] = {{"200", SuccessCode::k200},
                                                       {"0", SuccessCode::kZero},
                                                       {"0000", SuccessCode::kZeroText},
                                                       {"none", SuccessCode::kNone}};
  for (const auto& [text, code] : codes) {
    EXPECT_EQ(ParseCommandLine({"--success-code", text, "--cert", "c", "--key", "k"})
                  .options.conventions.successCode,
              code)
        << text;
  }
}

TEST(CommandLineTest, ReadsTheSubmissionFaults) {
  // The text "2:3" is split at the colon into the first lost submission, 2, and how many are lost,
  // 3. The answers delay is read in milliseconds, unlike the progress delay.
  const CommandLine line =
      ParseCommandLine({"--cert", "c", "--key", "k", "--practice-closed", "6", "--lose-submissions",
                        "2:3", "--answers-delay", "1500"});
  ASSERT_EQ(line.mode, CommandLine::Mode::kServe) << line.error;
  EXPECT_EQ(line.options.faults.practiceClosedCourse, 6);
  EXPECT_EQ(line.options.faults.lostSubmissionsFrom, 2);
  EXPECT_EQ(line.options.faults.lostSubmissionsCount, 3);
  EXPECT_EQ(line.options.faults.answersDelay, std::chrono::milliseconds(1500));
  // Zero is what these fields hold when their switch is absent. Typing a zero is rejected below,
  // so a fault cannot be asked for and be off at once.
  const FaultOptions off = ParseCommandLine({"--cert", "c", "--key", "k"}).options.faults;
  EXPECT_EQ(off.practiceClosedCourse, 0);
  EXPECT_EQ(off.lostSubmissionsFrom, 0);
  EXPECT_EQ(off.answersDelay, std::chrono::milliseconds(0));
  // A generated training has as many courses as asked for, in any order of the switches.
  EXPECT_EQ(
      ParseCommandLine({"--practice-closed", "40", "--courses", "40", "--cert", "c", "--key", "k"})
          .mode,
      CommandLine::Mode::kServe);
}

TEST(CommandLineTest, HelpListsEverySwitch) {
  for (const char* flag :
       {"--https", "--success-code", "--sign-in-path", "--no-line-template", "--progress-delay",
        "--heartbeat", "--intro-clip", "--practice-closed", "--lose-submissions", "--answers-delay",
        "--track-seconds", "--single-page", "--real-player", "--person-check"}) {
    EXPECT_NE(std::string(kUsage).find(std::string("  ") + flag + " "), std::string::npos) << flag;
  }
}

TEST(CommandLineTest, RejectsWhatItCannotServe) {
  const std::vector<std::vector<std::string>> cases = {
      {"--site-port", "70000", "--cert", "c", "--key", "k"},
      {"--site-port", "80x", "--cert", "c", "--key", "k"},
      {"--track-seconds", "0", "--cert", "c", "--key", "k"},
      {"--track-seconds", "3601", "--cert", "c", "--key", "k"},
      {"--success-code", "201", "--cert", "c", "--key", "k"},
      {"--success-code", "00", "--cert", "c", "--key", "k"},
      {"--sign-in-path", "passport/signin", "--cert", "c", "--key", "k"},
      {"--sign-in-path", "/", "--cert", "c", "--key", "k"},
      {"--sign-in-path", "/sign in", "--cert", "c", "--key", "k"},
      {"--sign-in-path", "/sign.in", "--cert", "c", "--key", "k"},
      {"--sign-in-path", "/signin/", "--cert", "c", "--key", "k"},
      {"--sign-in-path", "//evil.example", "--cert", "c", "--key", "k"},
      {"--progress-delay", "0", "--cert", "c", "--key", "k"},
      {"--heartbeat", "3601", "--cert", "c", "--key", "k"},
      {"--heartbeat", "1.5", "--cert", "c", "--key", "k"},
      {"--practice-closed", "0", "--cert", "c", "--key", "k"},
      {"--practice-closed", "7", "--cert", "c", "--key", "k"},  // the demo training has six
      {"--practice-closed", "3", "--courses", "2", "--cert", "c", "--key", "k"},
      {"--lose-submissions", "2", "--cert", "c", "--key", "k"},
      {"--lose-submissions", "0:1", "--cert", "c", "--key", "k"},
      {"--lose-submissions", "1:0", "--cert", "c", "--key", "k"},
      {"--answers-delay", "0", "--cert", "c", "--key", "k"},
      {"--single-page", "60001", "--cert", "c", "--key", "k"},
      {"--single-page", "-1", "--cert", "c", "--key", "k"},
      {"--person-check", "0", "--cert", "c", "--key", "k"},
      {"--person-check", "3601", "--cert", "c", "--key", "k"},
      {"--cert", "c", "--key"},
      {"--cert", "c"},
      {"--port", "1", "--cert", "c", "--key", "k"},
  };
  for (const auto& args : cases) {
    const CommandLine line = ParseCommandLine(args);
    EXPECT_EQ(line.mode, CommandLine::Mode::kError) << args[0] << " " << args[1];
    EXPECT_FALSE(line.error.empty());
  }
}

}  // namespace
}  // namespace autostudy::demo
