/*
 * Runs the start-up update check against a fake HTTPS service and looks at which program it
 * starts, what it logs and why it stops. The server's routes answer from service_ and the text
 * given to Answer(), both under mutex_, while the test thread changes them between runs. Started
 * programs are shell scripts that write what they were given into recordDir_; LaunchRecord() and
 * Started() wait for the child to end before they read it. The tests at the end call the version
 * comparison, the updater check and the search for saved releases directly, without a server.
 */
#include "updateclient/update_check.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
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

// Handled as GBK: expected updater arguments go through GbkToUtf8, and file names built from it go
// through NativePath before they reach the file system.
const std::string kTitle = "Quillora全自动学习工具";
// Has to agree with MakeContext(): the product title, " V" and the running version 1.1.4. Changing
// the version there means changing it here and in the expected results below.
const std::string kCaption = "Quillora全自动学习工具 V1.1.4";

using testsupport::Section;
using testsupport::UpdateServiceTest;

// Varies the version and keeps the other fields fixed: "1.1.5" gives
// {"version":"1.1.5","url":...,"content":"c"} between this product's start and end markers.
std::string VersionSection(const std::string& version) {
  return Section(kTitle,
                 R"({"version":")" + version + R"(","url":"https://x/y.exe","content":"c"})");
}

// What the fake service was asked and how it serves the updater; guarded by the fixture's mutex_.
struct ServiceState {
  // Counts version queries alone. The download route leaves it unchanged, so a start that fetches
  // the updater and then asks for the version adds 1.
  int requests = 0;
  int downloadStatus = 200;
  std::string downloadBody;
  std::string downloadRedirect;  // when set, the download answers with a redirect there
};

// Each test gets a server, a program directory and a record directory of its own. A context from
// MakeContext() plays one program start, so a test that needs a second start makes a second
// context over the same directories.
class UpdateCheckTest : public UpdateServiceTest {
 protected:
  // Hides the base class's static function of the same name, so it has to call it, or publisher_
  // would stay without keys. GoogleTest runs it before the first test of each suite, also for the
  // suites derived from this fixture.
  static void SetUpTestSuite() {
    UpdateServiceTest::SetUpTestSuite();
    stranger_ = testsigning::GenerateKeyPair();
  }

  void SetUp() override {
    // Comes first because it makes the test CA trusted; without that the check's HTTPS requests to
    // server_ would fail on the certificate.
    UpdateServiceTest::SetUp();

    server_.Routes().Get("/klb/updatebytervane/",
                         [this](const httplib::Request&, httplib::Response& response) {
                           // Handlers run on the server's threads while the test thread may change
                           // the answer, and AnswerLocked() requires the lock to be held.
                           std::lock_guard lock(mutex_);
                           ++service_.requests;
                           response.set_content(AnswerLocked(), "text/html; charset=utf-8");
                         });
    server_.Routes().Get("/download/update.exe",
                         [this](const httplib::Request&, httplib::Response& response) {
                           std::lock_guard lock(mutex_);
                           // A redirect takes precedence: the configured status and body are not
                           // used while one is set.
                           if (!service_.downloadRedirect.empty()) {
                             response.set_redirect(service_.downloadRedirect);
                             return;
                           }
                           response.status = service_.downloadStatus;
                           response.set_content(service_.downloadBody, "application/octet-stream");
                         });
    ASSERT_TRUE(server_.Start());
  }

  // Replaces all three values at once, so a call without a redirect also clears the one set
  // before.
  void ServeUpdater(int status, const std::string& body, const std::string& redirect = "") {
    std::lock_guard lock(mutex_);
    service_.downloadStatus = status;
    service_.downloadBody = body;
    service_.downloadRedirect = redirect;
  }

  // An empty address selects the fake download route. The name and the public key must match what
  // UpdaterRelease() and publisher_ sign with, or even a correct updater would fail the check. The
  // URLs contain the port, which is known only after Start(), so call this after SetUp().
  autostudy::Settings MakeSettings(const std::string& downloadAddress) const {
    autostudy::Settings settings;
    settings.updateServiceBase = server_.Url("/");
    settings.updaterDownloadAddress =
        downloadAddress.empty() ? server_.Url("/download/update.exe") : downloadAddress;
    settings.publisherName = "tervane";
    settings.publisherKeyPem = publisher_.publicPem;
    return settings;
  }

  // Sets up a program that runs as version 1.1.4; the versions offered in the tests are older,
  // equal or newer relative to that. A test passes serviceAddress to send the version query to a
  // raw server and downloadAddress to fetch the updater from elsewhere.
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
    // printf repeats its format until the arguments are used up, so a start with title and version
    // records three lines: 2, the title, 1.1.4. The final exit matters once the script is signed:
    // it ends the shell before it reaches the signature block behind the script.
    return "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" + recordDir_.File("argv.txt") +
           "'\nexit 0\n";
  }

  // Leaves the execute bit off, so a launch in these tests cannot depend on a mode that the test
  // itself has set.
  void PutUpdater(const std::string& bytes) {
    testsupport::WriteFileBytes(UpdaterPath(), bytes);
    chmod(UpdaterPath().c_str(), 0644);  // as a download leaves it
  }
  void PutSignedUpdater() {
    PutUpdater(testsigning::Signed(UpdaterScript(), publisher_, testsigning::UpdaterRelease()));
  }

  // What the started updater recorded, once it has ended; empty when nothing was started.
  std::string LaunchRecord() {
    // Blocks until a child of this process ends, so the record is complete when it is read. With
    // no child, waitpid fails at once and the result is empty, which is how tests show that
    // nothing was started. It also reaps the child, so a later call cannot meet the same one
    // again.
    int status = 0;
    if (waitpid(-1, &status, 0) <= 0) return {};
    return testsupport::ReadFileBytes(recordDir_.File("argv.txt"));
  }

  int ServiceRequests() {
    std::lock_guard lock(mutex_);
    return service_.requests;
  }

  // A valid key pair that the settings never name. It is static because SetUpTestSuite() fills it
  // before any test object exists.
  static testsigning::KeyPair stranger_;
  // The directory handed to the context as the program's own; update.exe is expected here, and
  // some tests require it to be empty after a failed fetch.
  testsupport::TempDir programDir_;
  // Kept apart from programDir_, so that the scripts' records cannot disturb the checks on what
  // the program directory contains.
  testsupport::TempDir recordDir_;
  ServiceState service_;
};
testsigning::KeyPair UpdateCheckTest::stranger_;

struct AnswerCase {
  const char* name;
  std::string body;  // GBK
  Next expected;
  std::string reasonSays = "";  // a piece of the terminal's line when the program ends
  std::string boxSays = "";     // a piece of the box's Chinese text then
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// type. Without it a failure would print the bytes of the struct instead of the case's name.
void PrintTo(const AnswerCase& answerCase, std::ostream* out) {
  *out << answerCase.name;
}

class UpdateAnswerTest : public UpdateCheckTest,
                         public ::testing::WithParamInterface<AnswerCase> {};

// With a signed updater present, only a newer service version may start it; none of these does.
TEST_P(UpdateAnswerTest, DecidesWhetherStartUpGoesOn) {
  PutSignedUpdater();
  Answer(GetParam().body);
  auto context = MakeContext();
  // Taken before the run, because a check that ends the program must leave the caption as it was.
  const std::string initialCaption = context->window.Caption();

  const auto outcome = updateclient::RunUpdateCheck(*context);
  EXPECT_EQ(outcome.next, GetParam().expected);
  EXPECT_THAT(outcome.endReason, ::testing::HasSubstr(GetParam().reasonSays));
  EXPECT_THAT(outcome.boxText, ::testing::HasSubstr(GetParam().boxSays));
  // Ties both texts to the outcome in both directions: a start that goes on must carry neither,
  // and one that ends must carry both.
  EXPECT_EQ(outcome.endReason.empty(), GetParam().expected == Next::kGoOn);
  EXPECT_EQ(outcome.boxText.empty(), GetParam().expected == Next::kGoOn);

  if (GetParam().expected == Next::kGoOn) {
    EXPECT_EQ(context->window.Caption(), kCaption);
    // The " ] " closes the time stamp of a log line, so this finds the caption only as the start
    // of a message, with its line break right behind it.
    EXPECT_NE(context->window.LogText().find(" ] " + kCaption + "\r\n"), std::string::npos);
  } else {
    EXPECT_EQ(context->window.Caption(), initialCaption);
    EXPECT_EQ(context->window.LogText(), "");
  }
  EXPECT_EQ(LaunchRecord(), "");
}

// Two of these make 10,485,760 bytes, ten times the 1,048,576 that an answer may have.
const std::string kFiveMegabytes(5 * 1024 * 1024, 'x');
// Two of these make 1,024,000 bytes, which leaves 24,576 below 1 MiB for the section between them.
// The accepted case therefore comes close to the limit without reaching it.
const std::string kHalfAMegabyte(500 * 1024, 'x');

// Versions are compared as bytes, not as numbers: 1.1.10 and 1.1.4 first differ at the fifth byte,
// where '1' is below '4', so an offered 1.1.10 counts as older and the start ends. The case names
// become parts of test names, so they must be unique and use letters, digits and underscores only.
INSTANTIATE_TEST_SUITE_P(
    Cases, UpdateAnswerTest,
    ::testing::Values(
        AnswerCase{"EqualVersion", VersionSection("1.1.4"), Next::kGoOn},
        AnswerCase{"ByteOrderMakesTenSmaller", VersionSection("1.1.10"), Next::kCannotStart,
                   "offers version 1.1.10, older than this program's 1.1.4",
                   "更新服务提供的 1.1.10 版比本软件的 1.1.4 版旧，请联系管理员！"},
        AnswerCase{"OlderService", VersionSection("1.1.3"), Next::kCannotStart,
                   "offers version 1.1.3, older"},
        AnswerCase{"SeveralProducts",
                   Section("Other", R"({"version":"9.9"})") + VersionSection("1.1.4") +
                       Section("Third", R"({"version":"0"})"),
                   Next::kGoOn},
        AnswerCase{"OtherProductOnly", Section("Other", R"({"version":"1.1.4"})"),
                   Next::kCannotStart, "lists no release", "回答中没有本软件的版本信息"},
        AnswerCase{"QuotEntities", Section(kTitle, "{&quot;version&quot;:&quot;1.1.4&quot;}"),
                   Next::kGoOn},
        AnswerCase{"EmptyBody", "", Next::kCannotStart, "gave no answer; check the network",
                   "）没有回答，请检查网络，并确认更新服务正在运行！"},
        AnswerCase{"Garbage", "<html>\x01\x7f garbage", Next::kCannotStart, "lists no release"},
        AnswerCase{"SectionNotJson", Section(kTitle, "version=1.1.4"), Next::kCannotStart,
                   "names no version"},
        AnswerCase{"VersionMissing", Section(kTitle, R"({"url":"u"})"), Next::kCannotStart,
                   "names no version", "没有给出本软件的版本号"},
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
  // With an updater in place nothing has to be fetched, so the version query is the one request
  // the check still needs.
  PutSignedUpdater();
  testsupport::RawHttpServer service([](const testsupport::RawRequest&,
                                        testsupport::RawConnection& connection) {
    // This server bypasses Answer(), so the GBK section is converted to UTF-8 here, as the fake
    // service would send it.
    connection.Send(testsupport::RawResponse(200, platform::GbkToUtf8(VersionSection("1.1.4"))));
  });
  auto context = MakeContext(service.Url("/klb/updatebytervane/"));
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
  // Both count as newer than 1.1.4: the first has the larger last byte, the second continues the
  // running version, and a prefix is smaller than the longer text.
  for (const std::string version : {"1.1.5", "1.1.4.1"}) {
    SCOPED_TRACE(version);
    PutSignedUpdater();
    Answer(VersionSection(version));
    auto context = MakeContext();
    const std::string initialCaption = context->window.Caption();

    EXPECT_EQ(updateclient::RunUpdateCheck(*context).next, Next::kHandedOver);
    // The count 2 shows that nothing else was passed. The title arrives as UTF-8, and the second
    // argument is the running version, not the one on offer.
    EXPECT_EQ(LaunchRecord(), "2\n" + platform::GbkToUtf8(kTitle) + "\n1.1.4\n");
    EXPECT_EQ(context->window.Caption(), initialCaption);
  }
}

// The file's bytes come from a function because the cases are put together before SetUpTestSuite()
// has made the keys; make is called inside the test, when both pairs exist.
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
// the same start, and that one serves the newer version at once.
TEST_P(UnusableUpdaterTest, IsReplacedByAFreshFetchThatIsStarted) {
  const std::string signedUpdater =
      testsigning::Signed(UpdaterScript(), publisher_, testsigning::UpdaterRelease());
  // The fake service has the good updater ready before the bad one is put in place, so the fetch
  // within the same run can succeed.
  ServeUpdater(200, signedUpdater);
  PutUpdater(GetParam().make(UpdaterScript(), publisher_, stranger_));
  Answer(VersionSection("1.1.5"));
  auto context = MakeContext();

  EXPECT_EQ(updateclient::RunUpdateCheck(*context).next, Next::kHandedOver);
  // Compares the whole file, so the rejected bytes must be gone and the replacement must be
  // exactly what was served.
  EXPECT_EQ(testsupport::ReadFileBytes(UpdaterPath()), signedUpdater);
  // Replacing the updater must not cost a second version query: the check fetches and then asks
  // once.
  EXPECT_EQ(ServiceRequests(), 1);
  EXPECT_EQ(LaunchRecord(), "2\n" + platform::GbkToUtf8(kTitle) + "\n1.1.4\n");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnusableUpdaterTest,
    ::testing::Values(
        UpdaterCase{"Unsigned", [](const std::string& script, auto&, auto&) { return script; }},
        UpdaterCase{"Tampered",
                    [](const std::string& script, auto& publisher, auto&) {
                      std::string bytes =
                          testsigning::Signed(script, publisher, testsigning::UpdaterRelease());
                      // The first line, "#!/bin/sh" and its line break, takes bytes 0 to 9, so
                      // this turns the p of printf into X. The change comes after signing and
                      // leaves a file that still begins as a script, so the signature has to catch
                      // it.
                      bytes[10] = 'X';
                      return bytes;
                    }},
        UpdaterCase{"OtherPublisher",
                    [](const std::string& script, auto& publisher, auto&) {
                      platform::SignedRelease release = testsigning::UpdaterRelease();
                      // The key is the right one and the signature matches; the signer's name
                      // alone has to be enough for a refusal.
                      release.signer = "someone else";
                      return testsigning::Signed(script, publisher, release);
                    }},
        UpdaterCase{"OtherKey",
                    [](const std::string& script, auto&, auto& stranger) {
                      // The reverse of the case before: the block names the right publisher and
                      // file, but the key is not the one in the settings.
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
                      // Signed correctly with the publisher's key, yet that layout carries just
                      // the signer's name and cannot say that the file is the updater.
                      return testsigning::OldFormatSigned(script, publisher, "tervane");
                    }},
        // What an interrupted fetch of an earlier version left behind.
        UpdaterCase{"Truncated",
                    [](const std::string& script, auto& publisher, auto&) {
                      // The first 40 bytes end inside the script, so nothing of the signature
                      // block is left.
                      return testsigning::Signed(script, publisher, testsigning::UpdaterRelease())
                          .substr(0, 40);
                    }}),
    [](const auto& info) { return std::string(info.param.name); });

// A missing updater is fetched and the same start goes on with the version check: the program
// runs on an equal version, and a newer one starts the updater just fetched.
TEST_F(UpdateCheckTest, MissingUpdaterIsFetchedAndTheCheckGoesOn) {
  const std::string signedUpdater =
      testsigning::Signed(UpdaterScript(), publisher_, testsigning::UpdaterRelease());
  const std::string launched = "2\n" + platform::GbkToUtf8(kTitle) + "\n1.1.4\n";
  // The elements of the braced list must have one type, which is why the empty record is written
  // as std::string() and not as a literal.
  for (const auto& [version, next, record] : {std::tuple{"1.1.4", Next::kGoOn, std::string()},
                                              std::tuple{"1.1.5", Next::kHandedOver, launched}}) {
    SCOPED_TRACE(version);
    // Removes what the round before fetched, so that both rounds start without an updater.
    std::filesystem::remove(UpdaterPath());
    ServeUpdater(200, signedUpdater);
    Answer(VersionSection(version));
    auto context = MakeContext();

    EXPECT_EQ(updateclient::RunUpdateCheck(*context).next, next);
    EXPECT_EQ(testsupport::ReadFileBytes(UpdaterPath()), signedUpdater);
    // The fetch has to be over and off the task list when the check returns.
    EXPECT_TRUE(context->downloadTasks.list.empty());
    EXPECT_THAT(context->window.LogText(),
                ::testing::HasSubstr("已下载更新程序 " + UpdaterPath() + "\r\n"));
    // The caption with the version appears exactly when the program goes on; a start that hands
    // over leaves it alone.
    EXPECT_EQ(context->window.Caption() == kCaption, next == Next::kGoOn);
    EXPECT_EQ(LaunchRecord(), record);
  }
  // One query for each of the two rounds; downloads are not counted.
  EXPECT_EQ(ServiceRequests(), 2);
}

// The downloader keeps any body; what is no signed updater must not stay, or no later start
// would fetch the real one. Each failure names its own cause: a transfer that broke off is not
// a bad signature, though it leaves a file that fails the check too.
TEST_F(UpdateCheckTest, FailedUpdaterFetchSaysWhatFailedAndLeavesNoUpdater) {
  const std::string signedUpdater =
      testsigning::Signed(UpdaterScript(), publisher_, testsigning::UpdaterRelease());
  server_.Routes().Get("/download/cut.exe",
                       [&](const httplib::Request&, httplib::Response& response) {
                         // Announces the full size but delivers half. The first call has offset 0
                         // and writes the first half; the next has an offset above 0 and returns
                         // false, which makes the server drop the connection, so the client
                         // receives fewer bytes than Content-Length promised.
                         response.set_content_provider(
                             signedUpdater.size(), "application/octet-stream",
                             [&](size_t offset, size_t, httplib::DataSink& sink) {
                               if (offset > 0) return false;  // the connection drops halfway
                               return sink.write(signedUpdater.data(), signedUpdater.size() / 2);
                             });
                       });
  struct Case {
    const char* name;
    int status;
    std::string body;
    std::string address;  // empty: the fake service's update.exe
    std::string reasonSays;
    std::string boxSays;
  };
  // The first two cases differ in status but expect the same reason, since the body is judged by
  // its signature. In the last two the address leads away from the fake route, so their status and
  // body play no part. The last one relies on nothing listening on port 1 of the machine.
  const Case cases[] = {
      {"NotFound", 404, "<html>not here</html>", "",
       "the downloaded updater is not signed by the publisher", "下载的文件没有发布者的有效签名"},
      {"NoUpdater", 200, "<html>not here</html>", "",
       "the downloaded updater is not signed by the publisher", "下载的文件没有发布者的有效签名"},
      {"EmptyBody", 200, "", "", "the server sent no file", "服务器没有发来文件"},
      {"CutShort", 200, "", server_.Url("/download/cut.exe"), "(the transfer failed (",
       "网络传输出错（"},
      {"NobodyListens", 200, "", "https://127.0.0.1:1/update.exe", "(the transfer failed (",
       "网络传输出错（"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ServeUpdater(c.status, c.body);
    auto context = MakeContext("", c.address);

    const auto outcome = updateclient::RunUpdateCheck(*context);
    EXPECT_EQ(outcome.next, Next::kCannotStart);
    EXPECT_THAT(outcome.endReason, ::testing::HasSubstr("update.exe is missing and could not be"));
    EXPECT_THAT(outcome.endReason, ::testing::HasSubstr(c.reasonSays));
    EXPECT_THAT(outcome.boxText, ::testing::StartsWith("更新程序 update.exe 缺失，从 "));
    EXPECT_THAT(outcome.boxText, ::testing::HasSubstr(c.boxSays));
    EXPECT_THAT(outcome.boxText, ::testing::EndsWith("。请检查网络，并确认程序文件夹可以写入！"));
    // Neither a rejected file nor a partial one may stay, under any name. This also gives the next
    // case the same empty directory to begin with.
    EXPECT_TRUE(std::filesystem::is_empty(programDir_.Path()));
  }

  // The next start fetches again and goes on.
  ServeUpdater(200, signedUpdater);
  // Needed from here on: the failed starts above end over the missing updater, whatever version is
  // on offer.
  Answer(VersionSection("1.1.4"));
  auto nextStart = MakeContext();
  EXPECT_EQ(updateclient::RunUpdateCheck(*nextStart).next, Next::kGoOn);
  EXPECT_EQ(testsupport::ReadFileBytes(UpdaterPath()), signedUpdater);
}

// A slow test: an updater that trickles in far below the minimum rate ends the fetch after the
// slow-transfer window (30 s). The part that arrived fails the signature check too, yet the user
// learns that the transfer was too slow.
TEST_F(UpdateCheckTest, TrickledUpdaterFetchSaysTheTransferWasTooSlow) {
  server_.Routes().Get("/download/trickle.exe",
                       [](const httplib::Request&, httplib::Response& response) {
                         response.set_chunked_content_provider(
                             "application/octet-stream", [](size_t, httplib::DataSink& sink) {
                               // A failed write means that the client has gone. Returning false
                               // then ends the response; otherwise it would have no end and would
                               // hold up the server's stop.
                               if (!sink.write("x", 1)) return false;
                               // One byte every 1.5 seconds makes about 20 bytes in the 30-second
                               // window.
                               std::this_thread::sleep_for(std::chrono::milliseconds(1500));
                               return true;
                             });
                       });
  auto context = MakeContext("", server_.Url("/download/trickle.exe"));

  const auto outcome = updateclient::RunUpdateCheck(*context);
  EXPECT_EQ(outcome.next, Next::kCannotStart);
  EXPECT_THAT(outcome.endReason,
              ::testing::HasSubstr("(the transfer was too slow and was given up ("));
  EXPECT_THAT(outcome.boxText, ::testing::HasSubstr("下载失败：传输太慢，已中止（"));
  // The box must not speak of a signature, although the partial file would fail that check as
  // well.
  EXPECT_THAT(outcome.boxText, ::testing::Not(::testing::HasSubstr("签名")));
  EXPECT_TRUE(std::filesystem::is_empty(programDir_.Path()));
}

TEST_F(UpdateCheckTest, DirectoryNamedUpdateExeIsNoUpdater) {
  ASSERT_EQ(mkdir(UpdaterPath().c_str(), 0755), 0);
  // The served updater is good and the offered version is newer, so the directory is the one thing
  // left that can stop this start.
  ServeUpdater(200,
               testsigning::Signed(UpdaterScript(), publisher_, testsigning::UpdaterRelease()));
  Answer(VersionSection("1.1.5"));
  auto context = MakeContext();

  EXPECT_EQ(updateclient::RunUpdateCheck(*context).next, Next::kCannotStart);
  struct stat entry {};
  // The directory must still be there: a file that fails the check is deleted and replaced, a
  // directory is not.
  EXPECT_EQ(stat(UpdaterPath().c_str(), &entry), 0);
  EXPECT_TRUE(S_ISDIR(entry.st_mode));
  // The check gives up over the updater before it asks for a version.
  EXPECT_EQ(ServiceRequests(), 0);
  EXPECT_EQ(LaunchRecord(), "");
}

TEST_F(UpdateCheckTest, UpdaterDownloadRedirectedToAnotherHostIsFollowed) {
  testsupport::LocalServer otherHost(ca_.ServerCertFile(), ca_.ServerKeyFile());
  const std::string signedUpdater =
      testsigning::Signed(UpdaterScript(), publisher_, testsigning::UpdaterRelease());
  otherHost.Routes().Get("/update.exe", [&](const httplib::Request&, httplib::Response& response) {
    response.set_content(signedUpdater, "application/octet-stream");
  });
  ASSERT_TRUE(otherHost.Start());
  ServeUpdater(302, "", "https://localhost:" + std::to_string(otherHost.Port()) + "/update.exe");
  Answer(VersionSection("1.1.4"));
  auto context = MakeContext();

  EXPECT_EQ(updateclient::RunUpdateCheck(*context).next, Next::kGoOn);
  EXPECT_EQ(testsupport::ReadFileBytes(UpdaterPath()), signedUpdater);
}

// A slow test: the request is bounded by the HTTP client's fixed 15 s time-out.
TEST_F(UpdateCheckTest, StalledServiceEndsTheProgramAfterTheTimeOut) {
  PutSignedUpdater();
  testsupport::RawHttpServer stalled(
      [](const testsupport::RawRequest&, testsupport::RawConnection& connection) {
        // Longer than the client's 15 seconds, so the client always gives up first. Pause()
        // returns early when the server stops, so the test does not last the full minute.
        connection.Pause(std::chrono::seconds(60));
      });
  auto context = MakeContext(stalled.Url("/klb/updatebytervane/"));

  EXPECT_EQ(updateclient::RunUpdateCheck(*context).next, Next::kCannotStart);
  // Not even the caption line is logged, since that is written only when the program goes on.
  EXPECT_EQ(context->window.LogText(), "");
}

// One start of version 1.1.4 with one saved program: the first fields describe the file and the
// offer, the last three what must come of them.
struct HandoverCase {
  const char* name;
  std::string savedVersion;  // of the file the updater saved
  bool signedRelease;
  bool besideTheProgram;  // else in the user's data folder
  bool startedByAHandOver;
  std::string offered;  // by the service
  Next expected;
  std::string started;  // "saved VERSION", "updater" or ""
  bool takenBack;       // the log says that the saved version is no longer offered
};

void PrintTo(const HandoverCase& handoverCase, std::ostream* out) {
  *out << handoverCase.name;
}

class HandoverTest : public UpdateCheckTest, public ::testing::WithParamInterface<HandoverCase> {
 protected:
  void SetUp() override {
    UpdateCheckTest::SetUp();
    // Copied into a string at once, because the setenv below may invalidate the pointer that
    // getenv returns.
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    savedDataHome_ = dataHome ? std::optional<std::string>(dataHome) : std::nullopt;
    // Points the user's data folder into a temporary directory, so that programs really saved on
    // this machine cannot influence the result.
    setenv("XDG_DATA_HOME", dataHome_.Path().c_str(), 1);
    std::filesystem::create_directories(dataHome_.Path() + "/autostudy");
  }
  // The environment belongs to the whole process, so what is changed here would reach later tests.
  // A variable that was unset before is removed again, since setting it to an empty text is not
  // the same.
  void TearDown() override {
    if (savedDataHome_) {
      setenv("XDG_DATA_HOME", savedDataHome_->c_str(), 1);
    } else {
      unsetenv("XDG_DATA_HOME");
    }
    // Must go after each case: left set, it would make later cases look like programs that were
    // started by a hand-over.
    unsetenv(updateclient::kHandedOverByVariable);
    UpdateCheckTest::TearDown();
  }

  // A saved program that notes its version, its argument count and who handed over to it.
  std::string SavedScript(const std::string& version) const {
    // Writes one line without a line break, such as "1.1.5 0 /path/of/the/test": the version, the
    // number of arguments and the value of the hand-over variable.
    return "#!/bin/sh\nprintf '%s %s %s' " + version + " \"$#\" \"$" +
           updateclient::kHandedOverByVariable + "\" > '" + recordDir_.File("saved.txt") +
           "'\nexit 0\n";
  }

  // Which program the check started, once it has ended.
  std::string Started() {
    int status = 0;
    if (waitpid(-1, &status, 0) <= 0) return "";
    // recordDir_ is new for each test, so the presence of argv.txt alone tells that the updater
    // ran and not the saved program.
    if (platform::IsFile(recordDir_.File("argv.txt"))) return "updater";
    return "saved " + testsupport::ReadFileBytes(recordDir_.File("saved.txt"));
  }

  testsupport::TempDir dataHome_;
  std::optional<std::string> savedDataHome_;
};

// A saved version takes over only while the service offers it or a newer one; one taken back
// leaves this program running when the service confirms it, and says so once in the log. A
// program that was handed over to never hands over again.
TEST_P(HandoverTest, ChoosesWhichProgramRuns) {
  const HandoverCase& c = GetParam();
  // With a usable updater next to the saved program, both could be started, and the result shows
  // which one the check prefers.
  PutSignedUpdater();
  const std::string folder =
      c.besideTheProgram ? programDir_.Path() : dataHome_.Path() + "/autostudy";
  // The name is the title, directly followed by the version and ".exe"; the search for saved
  // releases relies on that form.
  const std::string savedPath = folder + "/" + kTitle + c.savedVersion + ".exe";
  const std::string script = SavedScript(c.savedVersion);
  testsupport::WriteFileBytes(
      platform::NativePath(savedPath),
      c.signedRelease
          ? testsigning::Signed(script, publisher_, testsigning::ProgramRelease(c.savedVersion))
          : script);
  chmod(platform::NativePath(savedPath).c_str(), 0755);
  if (c.startedByAHandOver) setenv(updateclient::kHandedOverByVariable, "/usr/bin/x", 1);
  Answer(VersionSection(c.offered));
  auto context = MakeContext();

  const auto outcome = updateclient::RunUpdateCheck(*context);
  EXPECT_EQ(outcome.next, c.expected);
  std::error_code error;
  // The path of this test program, which is what the saved program must find in the hand-over
  // variable. The overload with an error code returns an empty path on failure instead of
  // throwing.
  const std::string self = std::filesystem::read_symlink("/proc/self/exe", error).string();
  // For a saved program the expected text grows from "saved 1.1.5" to "saved 1.1.5 0 " and this
  // program's path: it gets no arguments and learns who started it.
  EXPECT_EQ(Started(), c.started.starts_with("saved") ? c.started + " 0 " + self : c.started);
  const std::string takenBack =
      "更新服务不再提供已保存的 " + c.savedVersion + " 版（" + savedPath + "），本次不启动它\r\n";
  const std::string log = context->window.LogText();
  EXPECT_EQ(log.find(takenBack) != std::string::npos, c.takenBack) << log;
  // Leaves room for the notice and the caption line, as in the case where the release was taken
  // back and this program goes on. A notice written twice would exceed it there.
  EXPECT_LE(std::count(log.begin(), log.end(), '\n'), 2) << log;
}

// With 1.1.5 saved and 1.1.4 offered, the saved file is newer than the offer and is not started,
// while the running 1.1.4 equals the offer and goes on. If 1.1.3 is offered, the notice still
// appears, but the program itself is too new and must end. An unsigned file is passed over, and so
// is a saved one after a hand-over; the newer offer then leads to the updater.
INSTANTIATE_TEST_SUITE_P(
    Cases, HandoverTest,
    ::testing::Values(HandoverCase{"ServiceOffersTheSavedVersion", "1.1.5", true, false, false,
                                   "1.1.5", Next::kHandedOver, "saved 1.1.5", false},
                      // The saved version fetches the newest one itself.
                      HandoverCase{"ServiceOffersANewerOne", "1.1.5", true, false, false, "1.1.6",
                                   Next::kHandedOver, "saved 1.1.5", false},
                      HandoverCase{"SavedBesideTheProgram", "1.1.5", true, true, false, "1.1.5",
                                   Next::kHandedOver, "saved 1.1.5", false},
                      HandoverCase{"SavedOlder", "1.1.3", true, false, false, "1.1.4", Next::kGoOn,
                                   "", false},
                      HandoverCase{"SavedSameVersion", "1.1.4", true, false, false, "1.1.4",
                                   Next::kGoOn, "", false},
                      HandoverCase{"SavedUnsigned", "1.1.5", false, false, false, "1.1.5",
                                   Next::kHandedOver, "updater", false},
                      HandoverCase{"ReleaseTakenBack", "1.1.5", true, false, false, "1.1.4",
                                   Next::kGoOn, "", true},
                      HandoverCase{"ReleaseTakenBackAndThisOneTooOld", "1.1.5", true, false, false,
                                   "1.1.3", Next::kCannotStart, "", true},
                      HandoverCase{"StartedByAHandOver", "1.1.5", true, false, true, "1.1.5",
                                   Next::kHandedOver, "updater", false}),
    [](const auto& info) { return std::string(info.param.name); });

// Results must be exactly -1, 0 or 1. The byte 0xb0 counts as 176 and is above '4', which is 52;
// compared as signed char it would be negative and the order would flip. Dots get no special
// treatment, so 1.1.4 is above 1.1.10.
TEST(CompareVersionText, ComparesUnsignedBytesAndPrefixesAreSmaller) {
  struct Case {
    const char* left;
    const char* right;
    int expected;
  };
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
  // Uses the build's real settings and no test keys, so it fails when update.exe is not in that
  // directory or its signature does not fit the publisher built in.
  EXPECT_TRUE(updateclient::PassesUpdaterCheck(autostudy::BuildSettings(),
                                               platform::ProgramDirectory() + "/update.exe"));
}

// What the updater saved: only a newer release of this product, signed by the publisher as the
// main program, takes over; the newest of them in any of the folders, and never the running
// program's own file, whatever its name.
TEST(SavedReleaseTest, FindsTheNewestSignedNewerReleaseThatIsNotTheRunningFile) {
  const testsigning::KeyPair publisher = testsigning::GenerateKeyPair();
  const testsigning::KeyPair stranger = testsigning::GenerateKeyPair();
  autostudy::Settings settings;
  settings.publisherName = "tervane";
  settings.publisherKeyPem = publisher.publicPem;
  testsupport::TempDir folder;
  testsupport::TempDir besideTheProgram;
  const std::string running = besideTheProgram.Path() + "/autostudy";
  testsupport::WriteFileBytes(running, "the running program");
  const auto save = [&](const std::string& name, const std::string& bytes) {
    testsupport::WriteFileBytes(platform::NativePath(folder.Path() + "/" + name), bytes);
  };
  const std::string program = "#!/bin/sh\n";
  const auto release = [&](const std::string& version) {
    return testsigning::Signed(program, publisher, testsigning::ProgramRelease(version));
  };
  // Joins path and version into one text, or gives "none", so that a single comparison checks both
  // which file was chosen and which version was read for it.
  const auto newest = [&](const std::vector<std::string>& folders, const std::string& version,
                          const std::string& runningFile) -> std::string {
    const auto found =
        updateclient::NewerSavedRelease(settings, folders, kTitle, version, runningFile);
    return found ? found->path + " " + found->version : "none";
  };
  EXPECT_EQ(newest({folder.Path()}, "1.1.4", running), "none");

  save(kTitle + "1.1.3.exe", release("1.1.3"));  // older
  save(kTitle + "1.1.4.exe", release("1.1.4"));  // the running version
  EXPECT_EQ(newest({folder.Path()}, "1.1.4", running), "none");

  // 1.1.6 is the highest version that qualifies. The files named 1.1.7, 1.1.8 and 1.1.9 are cut
  // short, signed as an updater and signed by another key, so a search that went by file names
  // would pick one of them.
  save(kTitle + "1.1.5.exe", release("1.1.5"));
  save(kTitle + "1.1.6.exe", release("1.1.6"));
  save(kTitle + "1.1.9.exe",
       testsigning::Signed(program, stranger, testsigning::ProgramRelease("1.1.9")));
  save(kTitle + "1.1.8.exe",
       testsigning::Signed(program, publisher, testsigning::UpdaterRelease()));
  save(kTitle + "1.1.7.exe", release("1.1.7").substr(0, 40));  // cut short
  save("Other1.2.0.exe", release("1.2.0"));                    // not this product's name
  const std::string saved116 = folder.Path() + "/" + kTitle + "1.1.6.exe";
  EXPECT_EQ(newest({folder.Path()}, "1.1.4", running), saved116 + " 1.1.6");
  // Measured against 1.1.6 nothing qualifies, since an equal version is not newer and the higher
  // names all fail the signature check.
  EXPECT_EQ(newest({folder.Path()}, "1.1.6", running), "none");
  // A folder that does not exist is skipped and does not end the search.
  EXPECT_EQ(newest({folder.Path() + "/missing", folder.Path()}, "1.1.4", running),
            saved116 + " 1.1.6");

  // A newer one beside the program counts as well as one in the data folder.
  testsupport::WriteFileBytes(
      platform::NativePath(besideTheProgram.Path() + "/" + kTitle + "1.2.0.exe"), release("1.2.0"));
  // The folder listed last wins here, so the version decides and not the order of the folders:
  // 1.2.0 beats 1.1.6 at the third byte.
  EXPECT_EQ(newest({folder.Path(), besideTheProgram.Path()}, "1.1.4", running),
            besideTheProgram.Path() + "/" + kTitle + "1.2.0.exe 1.2.0");

  // The running program is that 1.1.6 under another name (a link): the 1.1.5 is next, and a
  // file never hands over to itself.
  const std::string link = besideTheProgram.Path() + "/linked";
  // Makes a hard link: two paths to the same file with no link to resolve, so comparing path texts
  // could not reveal that they are one. Hard links need one file system, which both temporary
  // directories share.
  ASSERT_EQ(::link(platform::NativePath(saved116).c_str(), link.c_str()), 0);
  EXPECT_EQ(newest({folder.Path()}, "1.1.4", link),
            folder.Path() + "/" + kTitle + "1.1.5.exe 1.1.5");
}

}  // namespace
