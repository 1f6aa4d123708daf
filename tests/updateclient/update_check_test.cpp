/*
 * Runs the start-up update check against a local HTTPS service and real files in a temporary
 * program directory, then looks at the outcome, the window, the files left behind and the process
 * started. A test sets the service's answer and the updater download, may put an updater file in
 * place, builds a context and calls RunUpdateCheck; a second context over the same directory plays
 * the next start. The route handlers run on the server's threads, so what they share with the test
 * is kept under mutex_. Updaters are small shell scripts that record their arguments, which the
 * test reads once the child has ended. The last tests cover version comparison, the built updater
 * and saved releases without the service.
 */
#include "updateclient/update_check.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "appcore/app_context.h"
#include "file_bytes.h"
#include "local_server.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/tls_trust.h"
#include "signing_keys.h"
#include "update_service_fixture.h"
#include "updateclient/program_handover.h"
#include "updateclient/updater_launch.h"

namespace {

using Next = updateclient::UpdateCheckOutcome::Next;

// Held as GBK, like the service's text, so a test that compares it with UTF-8 output converts it
// first. kCaption below is this title, " V" and the version that MakeContext sets.
const std::string kTitle = "Quillora全自动学习工具";
const std::string kCaption = "Quillora全自动学习工具 V1.1.4";

using testsupport::Section;
using testsupport::UpdateServiceTest;

// Only the version varies between cases; url and content are fixed fillers.
// VersionSection("1.1.5") puts {"version":"1.1.5", ...} between the start and end markers of
// kTitle.
std::string VersionSection(const std::string& version) {
  return Section(kTitle,
                 R"({"version":")" + version + R"(","url":"https://x/y.exe","content":"c"})");
}

// What the fake service was asked and how it serves the updater; guarded by the fixture's mutex_.
struct ServiceState {
  // Counts only requests for the version answer, not downloads, so 0 shows that a check ended
  // before it asked for a version.
  int requests = 0;
  int downloadStatus = 200;
  std::string downloadBody;
  std::string downloadRedirect;  // when set, the download answers with a redirect there
};

class UpdateCheckTest : public UpdateServiceTest {
 protected:
  // This hides the base's function of the same name, and GoogleTest calls only this one, so the
  // base must be called here or publisher_ would stay empty.
  static void SetUpTestSuite() {
    UpdateServiceTest::SetUpTestSuite();
    stranger_ = testsigning::GenerateKeyPair();
  }

  void SetUp() override {
    UpdateServiceTest::SetUp();

    server_.Routes().Get("/klb/updatebytervane/",
                         [this](const httplib::Request&, httplib::Response& response) {
                           std::lock_guard lock(mutex_);
                           ++service_.requests;
                           response.set_content(AnswerLocked(), "text/html; charset=utf-8");
                         });
    server_.Routes().Get("/download/update.exe",
                         [this](const httplib::Request&, httplib::Response& response) {
                           std::lock_guard lock(mutex_);
                           // A redirect wins over the status and body set beside it: set_redirect
                           // supplies its own status, and the early return keeps downloadStatus
                           // from replacing it.
                           if (!service_.downloadRedirect.empty()) {
                             response.set_redirect(service_.downloadRedirect);
                             return;
                           }
                           response.status = service_.downloadStatus;
                           response.set_content(service_.downloadBody, "application/octet-stream");
                         });
    ASSERT_TRUE(server_.Start());
  }

  // Replaces all three values under one lock, so a download never sees a mixture. Leaving out
  // redirect also clears one set by an earlier call.
  void ServeUpdater(int status, const std::string& body, const std::string& redirect = "") {
    std::lock_guard lock(mutex_);
    service_.downloadStatus = status;
    service_.downloadBody = body;
    service_.downloadRedirect = redirect;
  }

  // An empty address selects the fixture's own download route. The public key is that of
  // publisher_, so files signed with that pair can pass the updater check and those signed with
  // stranger_ cannot.
  autostudy::Settings MakeSettings(const std::string& downloadAddress) const {
    autostudy::Settings settings;
    settings.updateServiceBase = server_.Url("/");
    settings.updaterDownloadAddress =
        downloadAddress.empty() ? server_.Url("/download/update.exe") : downloadAddress;
    settings.publisherName = "tervane";
    settings.publisherKeyPem = publisher_.publicPem;
    return settings;
  }

  // Each call gives a fresh context with its own window and download tasks, but over the same
  // programDir_, so files left by one check are found by the next. The running version is 1.1.4,
  // and the cases choose their offered versions around it.
  std::unique_ptr<autostudy::AppContext> MakeContext(const std::string& serviceAddress = "",
                                                     const std::string& downloadAddress = "") {
    auto context = std::make_unique<autostudy::AppContext>(MakeSettings(downloadAddress),
                                                           programDir_.Path(), nullptr);
    context->programVersion = "1.1.4";
    context->productTitle = kTitle;
    context->updateServiceAddress =
        serviceAddress.empty() ? server_.Url("/klb/updatebytervane/") : serviceAddress;
    return context;
  }

  std::string UpdaterPath() const { return programDir_.File("update.exe"); }

  // A stand-in for update.exe that writes its argument count and arguments, one a line.
  std::string UpdaterScript() const {
    // The shell's printf repeats its format for each argument, so a call with a title and 1.1.4
    // writes three lines: 2, the title and 1.1.4. The exit keeps the shell from reading bytes that
    // follow the script in a signed file as commands.
    return "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" + recordDir_.File("argv.txt") +
           "'\nexit 0\n";
  }

  void PutUpdater(const std::string& bytes) {
    testsupport::WriteFileBytes(UpdaterPath(), bytes);
    // With no execute bit set, a test that sees the updater start does not owe that to the mode
    // given here.
    chmod(UpdaterPath().c_str(), 0644);  // as a download leaves it
  }
  void PutSignedUpdater() {
    PutUpdater(testsigning::Signed(UpdaterScript(), publisher_, testsigning::UpdaterRelease()));
  }

  // What the started updater recorded, once it has ended; empty when nothing was started.
  std::string LaunchRecord() {
    // Waits for any child of the test process, so the record is complete when it is read. With no
    // child, waitpid returns -1 at once and the result is empty. Each started updater must be
    // collected here, or a later call could pick up the earlier one.
    int status = 0;
    if (waitpid(-1, &status, 0) <= 0) return {};
    return testsupport::ReadFileBytes(recordDir_.File("argv.txt"));
  }

  int ServiceRequests() {
    std::lock_guard lock(mutex_);
    return service_.requests;
  }

  // A valid key pair whose public half is not in the settings, for files with a sound signature
  // from the wrong key.
  static testsigning::KeyPair stranger_;
  // Fresh for each test, so no updater or record carries over. The record has a directory of its
  // own, which lets a test require that programDir_ is empty after a failed fetch.
  testsupport::TempDir programDir_;
  testsupport::TempDir recordDir_;
  ServiceState service_;
};
testsigning::KeyPair UpdateCheckTest::stranger_;

struct AnswerCase {
  const char* name;
  std::string body;  // GBK
  Next expected;
  // Left empty where start-up goes on. HasSubstr accepts any text for an empty piece, so in those
  // cases it is the separate check for an empty endReason that counts.
  std::string reasonSays = "";  // a piece of the line the user reads when the program ends
};

// GoogleTest finds this overload by argument type and prints the case's name in its messages;
// without it the object would be shown as raw bytes.
void PrintTo(const AnswerCase& answerCase, std::ostream* out) {
  *out << answerCase.name;
}

class UpdateAnswerTest : public UpdateCheckTest,
                         public ::testing::WithParamInterface<AnswerCase> {};

// With a signed updater present, only a newer service version may start it; none of these does.
TEST_P(UpdateAnswerTest, DecidesWhetherStartUpGoesOn) {
  // Without an updater in place the check would end with a fetch and never ask the service, as
  // MissingUpdaterIsDownloadedThenTheProgramEnds shows, and the answer would not be tested.
  PutSignedUpdater();
  Answer(GetParam().body);
  auto context = MakeContext();
  const std::string initialCaption = context->window.Caption();

  const auto outcome = updateclient::RunUpdateCheck(*context);
  EXPECT_EQ(outcome.next, GetParam().expected);
  EXPECT_THAT(outcome.endReason, ::testing::HasSubstr(GetParam().reasonSays));
  // Holds in both directions: a reason is given exactly when start-up does not go on.
  EXPECT_EQ(outcome.endReason.empty(), GetParam().expected == Next::kGoOn);

  if (GetParam().expected == Next::kGoOn) {
    EXPECT_EQ(context->window.Caption(), kCaption);
    // Looks for the caption as the end of a log line; whatever stands before " ] " is left open,
    // so the test does not depend on it.
    EXPECT_NE(context->window.LogText().find(" ] " + kCaption + "\r\n"), std::string::npos);
  } else {
    EXPECT_EQ(context->window.Caption(), initialCaption);
    EXPECT_EQ(context->window.LogText(), "");
  }
  EXPECT_EQ(LaunchRecord(), "");
}

// 5 MiB of a one-byte character, which keeps its size in the change from GBK to UTF-8. One before
// and one after the section make over 10 MiB, far beyond the limit of 1 MiB.
const std::string kFiveMegabytes(5 * 1024 * 1024, 'x');
// 500 KiB, not 512: two of them make 1,024,000 bytes, which leaves 24,576 for the section below
// the limit of 1,048,576.
const std::string kHalfAMegabyte(500 * 1024, 'x');

// Versions compare byte by byte, so 1.1.10 counts as older than 1.1.4: the first four characters
// agree, then '1' is below '4'. EndMarkerOnlyBeforeStart has both markers, but no end marker after
// the start marker, so no section is found. The last argument names each test after its case;
// GoogleTest needs these names to be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, UpdateAnswerTest,
    ::testing::Values(
        AnswerCase{"EqualVersion", VersionSection("1.1.4"), Next::kGoOn},
        AnswerCase{"ByteOrderMakesTenSmaller", VersionSection("1.1.10"), Next::kCannotStart,
                   "offers version 1.1.10, older than this program's 1.1.4"},
        AnswerCase{"OlderService", VersionSection("1.1.3"), Next::kCannotStart,
                   "offers version 1.1.3, older"},
        AnswerCase{"SeveralProducts",
                   Section("Other", R"({"version":"9.9"})") + VersionSection("1.1.4") +
                       Section("Third", R"({"version":"0"})"),
                   Next::kGoOn},
        AnswerCase{"OtherProductOnly", Section("Other", R"({"version":"1.1.4"})"),
                   Next::kCannotStart, "lists no release"},
        AnswerCase{"QuotEntities", Section(kTitle, "{&quot;version&quot;:&quot;1.1.4&quot;}"),
                   Next::kGoOn},
        AnswerCase{"EmptyBody", "", Next::kCannotStart, "gave no answer; check the network"},
        AnswerCase{"Garbage", "<html>\x01\x7f garbage", Next::kCannotStart, "lists no release"},
        AnswerCase{"SectionNotJson", Section(kTitle, "version=1.1.4"), Next::kCannotStart,
                   "names no version"},
        AnswerCase{"VersionMissing", Section(kTitle, R"({"url":"u"})"), Next::kCannotStart,
                   "names no version"},
        AnswerCase{"VersionEmpty", VersionSection(""), Next::kCannotStart, "names no version"},
        AnswerCase{"EndMarkerOnlyBeforeStart",
                   "--" + kTitle + "结束--" + "--" + kTitle + R"(开始--{"version":"1.1.4"})",
                   Next::kCannotStart, "lists no release"},
        AnswerCase{"NearlyOneMegabyteAroundTheSection",
                   kHalfAMegabyte + VersionSection("1.1.4") + kHalfAMegabyte, Next::kGoOn},
        // An answer beyond 1 MiB is no answer, whatever it holds.
        AnswerCase{"TenMegabytesAroundTheSection",
                   kFiveMegabytes + VersionSection("1.1.4") + kFiveMegabytes, Next::kCannotStart,
                   "gave no answer"},
        AnswerCase{"TenMegabytesOfNothing", kFiveMegabytes + kFiveMegabytes, Next::kCannotStart,
                   "gave no answer"}),
    [](const auto& info) { return std::string(info.param.name); });

// A raw server, since a GET request's body is what is checked.
TEST_F(UpdateCheckTest, AsksTheServiceWithGetBodyAndBrowserIdentity) {
  PutSignedUpdater();
  testsupport::RawHttpServer service([](const testsupport::RawRequest&,
                                        testsupport::RawConnection& connection) {
    // This server does not go through Answer(), so the text is converted to UTF-8 here.
    connection.Send(testsupport::RawResponse(200, platform::GbkToUtf8(VersionSection("1.1.4"))));
  });
  auto context = MakeContext(service.Url("/klb/updatebytervane/"));
  // An ASSERT, because the checks below only make sense if the request was made and answered.
  ASSERT_EQ(updateclient::RunUpdateCheck(*context).next, Next::kGoOn);

  const testsupport::RawRequest request = service.LastRequest();
  EXPECT_EQ(request.method, "GET");
  EXPECT_EQ(request.target, "/klb/updatebytervane/");
  EXPECT_EQ(request.body, "type=quilloraauto");
  EXPECT_EQ(request.Header("User-Agent"),
            "Mozilla/5.0 (Windows NT 6.1; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) "
            "Chrome/50.0.2661.87 Safari/537.36");
}

TEST_F(UpdateCheckTest, NewerVersionStartsTheSignedUpdaterWithTitleAndRunningVersion) {
  for (const std::string version : {"1.1.5", "1.1.4.1"}) {
    SCOPED_TRACE(version);
    // Written anew in each round, so both rounds start from a file with the mode a download
    // leaves.
    PutSignedUpdater();
    Answer(VersionSection(version));
    auto context = MakeContext();
    const std::string initialCaption = context->window.Caption();

    EXPECT_EQ(updateclient::RunUpdateCheck(*context).next, Next::kHandedOver);
    // Two arguments: the title, which arrives as UTF-8, and the running version 1.1.4 rather than
    // the one offered.
    EXPECT_EQ(LaunchRecord(), "2\n" + platform::GbkToUtf8(kTitle) + "\n1.1.4\n");
    EXPECT_EQ(context->window.Caption(), initialCaption);
  }
}

// A function rather than finished bytes, since the cases are listed before the keys are generated
// in SetUpTestSuite and before the test has the record directory whose path goes into the script.
struct UpdaterCase {
  const char* name;
  std::function<std::string(const std::string& script, const testsigning::KeyPair& publisher,
                            const testsigning::KeyPair& stranger)>
      make;
};

void PrintTo(const UpdaterCase& updaterCase, std::ostream* out) {
  *out << updaterCase.name;
}

class UnusableUpdaterTest : public UpdateCheckTest,
                            public ::testing::WithParamInterface<UpdaterCase> {};

// An updater that fails the check is never started: it is deleted, a signed one is fetched in
// the same start, and the program ends as for a missing updater.
TEST_P(UnusableUpdaterTest, IsReplacedByAFreshFetch) {
  // Signed once and kept, so the same bytes are served and later compared with the file on disk.
  const std::string signedUpdater =
      testsigning::Signed(UpdaterScript(), publisher_, testsigning::UpdaterRelease());
  ServeUpdater(200, signedUpdater);
  PutUpdater(GetParam().make(UpdaterScript(), publisher_, stranger_));
  // The service offers a newer version on purpose: a check that went on to ask would have reason
  // to start an updater. No request and no launch record show that it ended before that, with the
  // fetched updater left unstarted too.
  Answer(VersionSection("1.1.5"));
  auto context = MakeContext();

  EXPECT_EQ(updateclient::RunUpdateCheck(*context).next, Next::kCannotStart);
  EXPECT_EQ(testsupport::ReadFileBytes(UpdaterPath()), signedUpdater);
  EXPECT_EQ(ServiceRequests(), 0);
  EXPECT_EQ(LaunchRecord(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnusableUpdaterTest,
    ::testing::Values(
        UpdaterCase{"Unsigned", [](const std::string& script, auto&, auto&) { return script; }},
        UpdaterCase{"Tampered",
                    [](const std::string& script, auto& publisher, auto&) {
                      std::string bytes =
                          testsigning::Signed(script, publisher, testsigning::UpdaterRelease());
                      // Changed after signing. Byte 10 is the 'p' of printf, just after the ten
                      // bytes of the script's first line, so the content no longer matches its
                      // signature.
                      bytes[10] = 'X';
                      return bytes;
                    }},
        UpdaterCase{"OtherPublisher",
                    [](const std::string& script, auto& publisher, auto&) {
                      platform::SignedRelease release = testsigning::UpdaterRelease();
                      // The key is the right one and only the signer's name differs from
                      // publisherName, so this case fails on the name alone.
                      release.signer = "someone else";
                      return testsigning::Signed(script, publisher, release);
                    }},
        UpdaterCase{"OtherKey",
                    [](const std::string& script, auto&, auto& stranger) {
                      // The reverse of OtherPublisher: the release data is that of a proper
                      // updater and only the key is wrong.
                      return testsigning::Signed(script, stranger, testsigning::UpdaterRelease());
                    }},
        // The publisher's main program is no updater.
        UpdaterCase{"SignedAsProgram",
                    [](const std::string& script, auto& publisher, auto&) {
                      return testsigning::Signed(script, publisher,
                                                 testsigning::ProgramRelease("1.1.4"));
                    }},
        UpdaterCase{"OldFormatBlock",
                    [](const std::string& script, auto& publisher, auto&) {
                      return testsigning::OldFormatSigned(script, publisher, "tervane");
                    }},
        // What an interrupted fetch of an earlier version left behind.
        UpdaterCase{"Truncated",
                    [](const std::string& script, auto& publisher, auto&) {
                      // Forty bytes hold only the beginning of the script: 10 for its first line
                      // and 27 for the next one up to the opening quote of the path.
                      return testsigning::Signed(script, publisher, testsigning::UpdaterRelease())
                          .substr(0, 40);
                    }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UpdateCheckTest, MissingUpdaterIsDownloadedThenTheProgramEnds) {
  const std::string signedUpdater =
      testsigning::Signed(UpdaterScript(), publisher_, testsigning::UpdaterRelease());
  ServeUpdater(200, signedUpdater);
  // An equal version would let start-up go on, so kCannotStart comes from the missing updater
  // alone; the same answer then serves the second start below.
  Answer(VersionSection("1.1.4"));
  auto context = MakeContext();

  EXPECT_EQ(updateclient::RunUpdateCheck(*context).next, Next::kCannotStart);
  EXPECT_EQ(testsupport::ReadFileBytes(UpdaterPath()), signedUpdater);
  // The fetch has left the task list by the time the check returns, so no download still writes to
  // the file being compared.
  EXPECT_TRUE(context->downloadTasks.list.empty());
  EXPECT_EQ(ServiceRequests(), 0);
  EXPECT_EQ(LaunchRecord(), "");

  // The next start finds it and goes on.
  auto nextStart = MakeContext();
  // A new context over the same directory: the downloaded file now passes the updater check, the
  // service is asked, and its equal version lets start-up go on.
  EXPECT_EQ(updateclient::RunUpdateCheck(*nextStart).next, Next::kGoOn);
}

// The downloader keeps any body; what is no signed updater must not stay, or no later start
// would fetch the real one.
TEST_F(UpdateCheckTest, FailedUpdaterDownloadLeavesNoUpdater) {
  // The same page comes once as an error and once as a success, so the status alone cannot decide;
  // with 200 it is the missing signature that rules the file out.
  for (int status : {404, 200}) {
    SCOPED_TRACE(status);
    ServeUpdater(status, "<html>not here</html>");
    auto context = MakeContext();

    const auto outcome = updateclient::RunUpdateCheck(*context);
    EXPECT_EQ(outcome.next, Next::kCannotStart);
    EXPECT_THAT(outcome.endReason, ::testing::HasSubstr("update.exe is missing and could not be"));
    EXPECT_FALSE(platform::IsFile(UpdaterPath()));
  }
}

// A fetch cut short leaves neither update.exe nor its partial download; the next start fetches
// again and succeeds.
TEST_F(UpdateCheckTest, InterruptedUpdaterFetchLeavesNoUpdater) {
  const std::string signedUpdater =
      testsigning::Signed(UpdaterScript(), publisher_, testsigning::UpdaterRelease());
  server_.Routes().Get("/download/cut.exe",
                       [&](const httplib::Request&, httplib::Response& response) {
                         // The full size is announced, but the first call, at offset 0, sends only
                         // half. The next call comes with an offset above 0 and returns false,
                         // which ends the connection with the body incomplete.
                         response.set_content_provider(
                             signedUpdater.size(), "application/octet-stream",
                             [&](size_t offset, size_t, httplib::DataSink& sink) {
                               if (offset > 0) return false;  // the connection drops halfway
                               return sink.write(signedUpdater.data(), signedUpdater.size() / 2);
                             });
                       });
  auto context = MakeContext("", server_.Url("/download/cut.exe"));

  EXPECT_EQ(updateclient::RunUpdateCheck(*context).next, Next::kCannotStart);
  // An empty directory also rules out a partial file under any other name.
  EXPECT_TRUE(std::filesystem::is_empty(programDir_.Path()));

  ServeUpdater(200, signedUpdater);
  auto nextStart = MakeContext();
  // Still kCannotStart although this fetch succeeds: the start that fetches an updater ends, and
  // only a later one can go on.
  EXPECT_EQ(updateclient::RunUpdateCheck(*nextStart).next, Next::kCannotStart);
  EXPECT_EQ(testsupport::ReadFileBytes(UpdaterPath()), signedUpdater);
}

// A directory in the updater's place can be neither started nor replaced by the download. The
// check ends without asking the service, even though a newer version and a signed updater are on
// offer, and the directory stays.
TEST_F(UpdateCheckTest, DirectoryNamedUpdateExeIsNoUpdater) {
  ASSERT_EQ(mkdir(UpdaterPath().c_str(), 0755), 0);
  ServeUpdater(200,
               testsigning::Signed(UpdaterScript(), publisher_, testsigning::UpdaterRelease()));
  Answer(VersionSection("1.1.5"));
  auto context = MakeContext();

  EXPECT_EQ(updateclient::RunUpdateCheck(*context).next, Next::kCannotStart);
  struct stat entry {};
  EXPECT_EQ(stat(UpdaterPath().c_str(), &entry), 0);
  EXPECT_TRUE(S_ISDIR(entry.st_mode));
  EXPECT_EQ(ServiceRequests(), 0);
  EXPECT_EQ(LaunchRecord(), "");
}

TEST_F(UpdateCheckTest, UpdaterDownloadRedirectedToAnotherHostEnds) {
  testsupport::LocalServer otherHost(ca_.ServerCertFile(), ca_.ServerKeyFile());
  const std::string signedUpdater =
      testsigning::Signed(UpdaterScript(), publisher_, testsigning::UpdaterRelease());
  otherHost.Routes().Get("/update.exe", [&](const httplib::Request&, httplib::Response& response) {
    response.set_content(signedUpdater, "application/octet-stream");
  });
  ASSERT_TRUE(otherHost.Start());
  // The first server sends no updater bytes itself, so the file compared below can only have come
  // from otherHost, by way of the redirect. The second server uses the same test certificate,
  // which the fixture's CA covers.
  ServeUpdater(302, "", "https://localhost:" + std::to_string(otherHost.Port()) + "/update.exe");
  auto context = MakeContext();

  EXPECT_EQ(updateclient::RunUpdateCheck(*context).next, Next::kCannotStart);
  EXPECT_EQ(testsupport::ReadFileBytes(UpdaterPath()), signedUpdater);
}

// The only slow test: the request is bounded by the HTTP client's fixed 15 s time-out.
TEST_F(UpdateCheckTest, StalledServiceEndsTheProgramAfterTheTimeOut) {
  PutSignedUpdater();
  testsupport::RawHttpServer stalled(
      [](const testsupport::RawRequest&, testsupport::RawConnection& connection) {
        // Far longer than the client's 15 s, so it is the client that gives up first.
        connection.Pause(std::chrono::seconds(60));
      });
  auto context = MakeContext(stalled.Url("/klb/updatebytervane/"));

  EXPECT_EQ(updateclient::RunUpdateCheck(*context).next, Next::kCannotStart);
  EXPECT_EQ(context->window.LogText(), "");
}

TEST(CompareVersionText, ComparesUnsignedBytesAndPrefixesAreSmaller) {
  struct Case {
    const char* left;
    const char* right;
    int expected;
  };
  // The byte 0xb0 is 176 unsigned and above '4' (52); read as a signed char it would be -80 and
  // turn both last cases round. The results must be exactly -1, 0 or 1, as they are compared by
  // value, not by sign.
  for (const Case& c :
       {Case{"1.1.4", "1.1.4", 0}, Case{"1.1.4", "1.1.10", 1}, Case{"1.1.4", "1.1.5", -1},
        Case{"1.1.4", "1.1.4.1", -1}, Case{"1.1.4.1", "1.1.4", 1}, Case{"", "1", -1},
        Case{"1.1.\xb0", "1.1.4", 1}, Case{"1.1.4", "1.1.\xb0", -1}}) {
    EXPECT_EQ(updateclient::CompareVersionText(c.left, c.right), c.expected)
        << c.left << " vs " << c.right;
  }
}

// The build signs update.exe in the program directory, where this suite runs too.
TEST(BuiltUpdater, PassesTheCheckWithTheBuildSettings) {
  // Uses the real build settings and file instead of generated keys, so it fails when the key in
  // the settings does not match the one that signed update.exe.
  EXPECT_TRUE(updateclient::PassesUpdaterCheck(autostudy::BuildSettings(),
                                               platform::ProgramDirectory() + "/update.exe"));
}

// What the updater saved in the user's data folder: only a newer release of this product,
// signed by the publisher as the main program, takes over; the newest of them.
TEST(SavedReleaseTest, HandsOverToTheNewestSignedNewerRelease) {
  const testsigning::KeyPair publisher = testsigning::GenerateKeyPair();
  const testsigning::KeyPair stranger = testsigning::GenerateKeyPair();
  autostudy::Settings settings;
  settings.publisherName = "tervane";
  settings.publisherKeyPem = publisher.publicPem;
  testsupport::TempDir folder;
  const auto save = [&](const std::string& name, const std::string& bytes) {
    // The name holds the GBK title, so the path is converted for the file system here, while the
    // paths expected from NewerSavedRelease below stay unconverted.
    testsupport::WriteFileBytes(platform::NativePath(folder.Path() + "/" + name), bytes);
  };
  const std::string program = "#!/bin/sh\n";
  const auto release = [&](const std::string& version) {
    return testsigning::Signed(program, publisher, testsigning::ProgramRelease(version));
  };
  EXPECT_EQ(updateclient::NewerSavedRelease(settings, folder.Path(), kTitle, "1.1.4"), "");

  save(kTitle + "1.1.3.exe", release("1.1.3"));  // older
  save(kTitle + "1.1.4.exe", release("1.1.4"));  // the running one
  // Neither file counts: a saved release must be strictly newer than the running one.
  EXPECT_EQ(updateclient::NewerSavedRelease(settings, folder.Path(), kTitle, "1.1.4"), "");

  save(kTitle + "1.1.5.exe", release("1.1.5"));
  save(kTitle + "1.1.6.exe", release("1.1.6"));
  // This file and the four after it must all be passed over, though each carries a higher number
  // than 1.1.6: wrong key, signed as an updater, cut short, or another product's name. If one of
  // these checks were dropped, the result would no longer be 1.1.6.
  save(kTitle + "1.1.9.exe",
       testsigning::Signed(program, stranger, testsigning::ProgramRelease("1.1.9")));
  save(kTitle + "1.1.8.exe",
       testsigning::Signed(program, publisher, testsigning::UpdaterRelease()));
  save(kTitle + "1.1.7.exe", release("1.1.7").substr(0, 40));  // cut short
  save("Other1.2.0.exe", release("1.2.0"));                    // not this product's name
  EXPECT_EQ(updateclient::NewerSavedRelease(settings, folder.Path(), kTitle, "1.1.4"),
            folder.Path() + "/" + kTitle + "1.1.6.exe");
  // With 1.1.6 running, the same folder offers nothing, since the only higher numbers belong to
  // the files passed over above.
  EXPECT_EQ(updateclient::NewerSavedRelease(settings, folder.Path(), kTitle, "1.1.6"), "");
  // A folder that does not exist gives the same empty result as one without a usable release.
  EXPECT_EQ(updateclient::NewerSavedRelease(settings, folder.Path() + "/missing", kTitle, "1.1.4"),
            "");
}

}  // namespace
