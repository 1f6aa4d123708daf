#include "updater/updater.h"

#include <dirent.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "file_bytes.h"
#include "local_server.h"
#include "platform/codepage.h"
#include "platform/tls_trust.h"
#include "signing_keys.h"
#include "update_service_fixture.h"

namespace {

const std::string kTitle = "Quillora全自动学习工具";
const std::string kNotes = "修复了若干问题";
const std::string kNoLink = "获取不到下载链接！";
const std::string kSucceeded = "更新成功！请重新打开软件！";
const std::string kFailed = "更新失败！请联系管理员";
const std::string kUnusableName = "版本号不能用作文件名";
const std::string kNotTheRelease = "下载的文件不是发布者签名的 1.1.5 版";
// Larger than the 65536-byte pieces that the chunked route writes, so that a download is spread
// over several writes.
const std::string kProgramPayload(300000, 'p');

// Records what the updater shows; message boxes are answered at once.
class RecordingView : public updater::UpdaterView {
 public:
  void SetCaption(const std::string& text) override {
    Locked([&] { caption = text; });
  }
  void SetStatusText(const std::string& text) override {
    Locked([&] { statusTexts.push_back(text); });
  }
  void SetProgressRange(int minimum, int maximum) override {
    Locked([&] { range = {minimum, maximum}; });
  }
  void SetProgressPosition(int position) override {
    Locked([&] { positions.push_back(position); });
  }
  void ShowMessage(const std::string& text) override {
    Locked([&] { messages.push_back(text); });
  }
  void EndProgram() override {
    Locked([&] {
      ended = true;
      // Notified with the mutex held: a waiter wakes, but sees ended only after Locked has
      // released it.
      endedSignal_.notify_all();
    });
  }

  // Waits (bounded) until the program has been ended.
  bool WaitUntilEnded() {
    std::unique_lock lock(mutex_);
    // The predicate is checked before waiting, so an EndProgram that came earlier is not missed.
    // After 30 seconds without it the result is false, and a hung update fails the test instead of
    // blocking the run.
    return endedSignal_.wait_for(lock, std::chrono::seconds(30), [this] { return ended; });
  }

  // The recorded fields are public and the tests read them without the lock. Read them only once
  // the update is over, that is after RunUpdate has returned or WaitUntilEnded has succeeded.
  std::string caption;
  std::vector<std::string> statusTexts;
  // Starts at a value that no test expects, so a range that was never set cannot pass for (0,
  // 1000).
  std::pair<int, int> range{-1, -1};
  std::vector<int> positions;
  std::vector<std::string> messages;
  bool ended = false;

 private:
  // Runs change under the mutex, since the updater may call the view from another thread than the
  // test's. The change must not call another setter of the view: the mutex is not recursive and
  // would deadlock.
  template <typename F>
  void Locked(F change) {
    std::lock_guard lock(mutex_);
    change();
  }
  std::mutex mutex_;
  std::condition_variable endedSignal_;
};

// Names in the directory without the two dot entries. The set makes the comparison independent of
// the order in which readdir returns them. A directory that cannot be opened gives an empty set,
// which no test here accepts, as the old program has to be there.
std::set<std::string> FilesIn(const std::string& directory) {
  std::set<std::string> names;
  if (DIR* dir = opendir(directory.c_str())) {
    while (dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") names.insert(name);
    }
    closedir(dir);
  }
  return names;
}

class UpdaterTest : public testsupport::UpdateServiceTest {
 protected:
  // Runs once for UpdaterTest and again for UpdaterFailureTest, which inherits it; the static
  // members are therefore assigned afresh rather than added to. The base goes first because
  // signing needs its publisher_ key.
  static void SetUpTestSuite() {
    UpdateServiceTest::SetUpTestSuite();
    // Signed by the publisher's own key, yet not the release that the service offers (1.1.5).
    platform::SignedRelease otherProduct = testsigning::ProgramRelease("1.1.5");
    otherProduct.product = "Other";
    // The key is the last part of the address, so "updater-role.exe" is served at
    // /variant/updater-role.exe. The payload and the publisher's key are the same in each entry;
    // only the signed description or its format differs, so a refusal cannot come from a foreign
    // key.
    variants_ = {
        {"updater-role.exe",
         testsigning::Signed(kProgramPayload, publisher_, testsigning::UpdaterRelease())},
        {"other-product.exe", testsigning::Signed(kProgramPayload, publisher_, otherProduct)},
        {"other-version.exe",
         testsigning::Signed(kProgramPayload, publisher_, testsigning::ProgramRelease("1.1.6"))},
        {"old-format.exe", testsigning::OldFormatSigned(kProgramPayload, publisher_, "tervane")},
    };
    // The one program that matches the offer of 1.1.5 in product, role and version; the successful
    // downloads of that version compare the saved file with it.
    newProgram_ =
        testsigning::Signed(kProgramPayload, publisher_, testsigning::ProgramRelease("1.1.5"));
  }

  // Puts an old program into the directory and registers the routes before the server starts. The
  // old file lets tests prove that an update, successful or not, leaves it untouched.
  void SetUp() override {
    UpdateServiceTest::SetUp();
    testsupport::WriteFileBytes(programDir_.File("autostudy"), "old program");

    auto& routes = server_.Routes();
    routes.Post("/klb/updatebytervane",
                [this](const httplib::Request& request, httplib::Response& response) {
                  // Covers both the copy of the request and AnswerLocked, which reads the answer
                  // under a lock that its caller holds.
                  std::lock_guard lock(mutex_);
                  serviceRequest_ = request;
                  response.set_content(AnswerLocked(), "text/html; charset=utf-8");
                });
    routes.Get("/new.exe", [this](const httplib::Request&, httplib::Response& response) {
      CountDownload();
      response.set_content(newProgram_, "application/octet-stream");
    });
    routes.Get(R"(/variant/(.+))",
               [this](const httplib::Request& request, httplib::Response& response) {
                 CountDownload();
                 response.set_content(variants_[request.matches[1]], "application/octet-stream");
               });
    // Programs a test puts up with Serve.
    routes.Get(R"(/served/(.+))",
               [this](const httplib::Request& request, httplib::Response& response) {
                 // Comes before the lock below, because CountDownload takes mutex_ itself; with a
                 // plain std::mutex, nesting the two would deadlock.
                 CountDownload();
                 std::lock_guard lock(mutex_);
                 response.set_content(served_[request.matches[1]], "application/octet-stream");
               });
    routes.Get("/unsigned.exe", [this](const httplib::Request&, httplib::Response& response) {
      CountDownload();
      response.set_content("unsigned program", "application/octet-stream");
    });
    routes.Get("/missing.exe", [this](const httplib::Request&, httplib::Response& response) {
      // A request that ends in 404 counts as well, which is why the NotFound case expects one
      // download.
      CountDownload();
      response.status = 404;
      response.set_content("not found", "text/plain");
    });
    // No Content-Length: the total stays unknown.
    routes.Get("/chunked.exe", [this](const httplib::Request&, httplib::Response& response) {
      CountDownload();
      response.set_chunked_content_provider(
          "application/octet-stream", [](size_t offset, httplib::DataSink& sink) {
            // The offset is the number of bytes already sent. Each call writes the next piece of
            // at most 65536 bytes; once the offset reaches the size, done() ends the body.
            // Returning true keeps the transfer going.
            if (offset < newProgram_.size()) {
              const size_t size = std::min<size_t>(65536, newProgram_.size() - offset);
              sink.write(newProgram_.data() + offset, size);
            } else {
              sink.done();
            }
            return true;
          });
    });
    // A fatal failure here makes the framework skip the test body, so no test runs against a dead
    // server.
    ASSERT_TRUE(server_.Start());
  }

  // May be called while the server runs: the route looks the name up under the same lock when the
  // request arrives. A name never put up would be answered with an empty body.
  void Serve(const std::string& name, const std::string& bytes) {
    std::lock_guard lock(mutex_);
    served_[name] = bytes;
  }

  // This product's section offering version at url, with release notes.
  std::string Release(const std::string& version, const std::string& url) {
    return testsupport::Section(kTitle, R"({"version":")" + version + R"(","url":")" + url +
                                            R"(","content":")" + kNotes + R"("})");
  }

  // A context that would accept release 1.1.5: it runs 1.1.4 and knows the publisher's public key.
  // Tests change single fields of the result to vary one condition. The context reports to view_,
  // so it must not outlive the fixture.
  updater::UpdaterContext MakeContext() {
    autostudy::Settings settings;
    settings.updateServiceBase = server_.Url("/");
    settings.publisherName = "tervane";
    settings.publisherKeyPem = publisher_.publicPem;
    updater::UpdaterContext context(settings, programDir_.Path(), view_);
    context.productTitle = kTitle;
    context.runningVersion = "1.1.4";
    return context;
  }

  void CountDownload() {
    std::lock_guard lock(mutex_);
    ++downloads_;
  }
  int Downloads() {
    std::lock_guard lock(mutex_);
    return downloads_;
  }

  // Title and version are joined as GBK and converted as a whole, since the name on disk is UTF-8.
  // An empty version gives the title followed by ".exe".
  std::string NewProgramPath(const std::string& version) {
    return programDir_.File(platform::GbkToUtf8(kTitle + version + ".exe"));
  }

  // Static so that signing is done once per suite and the chunked provider, a lambda without
  // captures, can read it.
  static std::string newProgram_;
  static std::map<std::string, std::string> variants_;
  testsupport::TempDir programDir_;
  RecordingView view_;
  std::map<std::string, std::string> served_;
  httplib::Request serviceRequest_;
  int downloads_ = 0;
};
std::map<std::string, std::string> UpdaterTest::variants_;
std::string UpdaterTest::newProgram_;

// The outcome is checked right after the call without waiting, so StartUpdate must have shown the
// message and ended the program before it returns. The empty caption and status list show that no
// update was begun.
TEST_F(UpdaterTest, WithoutArgumentOnlyTellsTheUserAndEnds) {
  updater::UpdaterContext context = MakeContext();
  updater::StartUpdate(context, {});
  EXPECT_EQ(view_.messages, std::vector<std::string>{"下载参数不完整，请不要直接运行本软件"});
  EXPECT_TRUE(view_.ended);
  EXPECT_EQ(view_.caption, "");
  EXPECT_TRUE(view_.statusTexts.empty());
}

TEST_F(UpdaterTest, DownloadsTheNewProgramBesideTheOldOne) {
  Answer(Release("1.1.5", server_.Url("/new.exe")));
  updater::UpdaterContext context = MakeContext();
  context.productTitle.clear();

  // The second argument is the running version; further ones are ignored.
  updater::StartUpdate(context, {kTitle, "1.1.4", "extra"});
  ASSERT_TRUE(view_.WaitUntilEnded());

  EXPECT_EQ(context.productTitle, kTitle);
  EXPECT_EQ(context.runningVersion, "1.1.4");
  // The window names the version that comes and where it is written, and so does the last box.
  const std::string shownPath = platform::Utf8ToGbk(NewProgramPath("1.1.5"));
  EXPECT_EQ(view_.caption, "正在更新到 1.1.5 版...");
  EXPECT_EQ(view_.statusTexts,
            (std::vector<std::string>{"正在获取，请稍等", kNotes,
                                      "新版本将保存为：" + shownPath + "\n\n" + kNotes}));
  EXPECT_EQ(view_.messages,
            std::vector<std::string>{kSucceeded + "\n1.1.5 版已保存为：" + shownPath});
  EXPECT_TRUE(view_.ended);
  EXPECT_EQ(view_.range, std::make_pair(0, 1000));
  ASSERT_FALSE(view_.positions.empty());
  EXPECT_EQ(view_.positions.back(), 1000);
  EXPECT_TRUE(std::is_sorted(view_.positions.begin(), view_.positions.end()));

  EXPECT_EQ(testsupport::ReadFileBytes(NewProgramPath("1.1.5")), newProgram_);
  EXPECT_EQ(access(NewProgramPath("1.1.5").c_str(), X_OK), 0);
  EXPECT_EQ(testsupport::ReadFileBytes(programDir_.File("autostudy")), "old program");
  EXPECT_EQ(FilesIn(programDir_.Path()),
            (std::set<std::string>{"autostudy", platform::GbkToUtf8(kTitle + "1.1.5.exe")}));
}

TEST_F(UpdaterTest, AsksTheServiceWithPostAndBrowserIdentity) {
  Answer(Release("1.1.5", server_.Url("/new.exe")));
  updater::UpdaterContext context = MakeContext();
  // RunUpdate does its work before it returns, so no wait is needed, unlike after StartUpdate.
  updater::RunUpdate(context);

  // serviceRequest_ is written on a server thread, hence the lock for reading it.
  std::lock_guard lock(mutex_);
  EXPECT_EQ(serviceRequest_.method, "POST");
  EXPECT_EQ(serviceRequest_.target, "/klb/updatebytervane");
  EXPECT_EQ(serviceRequest_.body, "type=quilloraauto");
  EXPECT_EQ(serviceRequest_.get_header_value("User-Agent"),
            "Mozilla/5.0 (Windows NT 6.1; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) "
            "Chrome/50.0.2661.87 Safari/537.36");
  EXPECT_EQ(serviceRequest_.get_header_value("Content-Type"), "application/x-www-form-urlencoded");
}

struct FailureCase {
  const char* name;
  std::string version;
  std::string path;          // download path on the test server
  std::string bodyOverride;  // GBK answer used instead of the release section, when set
  std::string message;
  bool downloads;
  std::string says = "";  // what failed, on the box's second line
};

// Found by GoogleTest through the argument's type; without it a failing case would be printed as
// raw bytes.
void PrintTo(const FailureCase& failureCase, std::ostream* out) {
  *out << failureCase.name;
}

class UpdaterFailureTest : public UpdaterTest, public ::testing::WithParamInterface<FailureCase> {};

// Every failure keeps the window open with a message, and leaves only the old program behind.
TEST_P(UpdaterFailureTest, ShowsTheMessageAndKeepsTheWindow) {
  const FailureCase& c = GetParam();
  Answer(c.bodyOverride.empty() ? Release(c.version, server_.Url(c.path)) : c.bodyOverride);
  updater::UpdaterContext context = MakeContext();

  updater::RunUpdate(context);

  ASSERT_EQ(view_.messages.size(), 1u);
  if (c.says.empty()) {
    EXPECT_EQ(view_.messages[0], c.message);
  } else {
    EXPECT_THAT(view_.messages[0], ::testing::StartsWith(c.message + "\n"));
    EXPECT_THAT(view_.messages[0], ::testing::HasSubstr(c.says));
  }
  EXPECT_FALSE(view_.ended);
  EXPECT_THAT(view_.statusTexts.back(),
              ::testing::EndsWith(c.message == kNoLink ? kNoLink : kNotes));
  EXPECT_EQ(Downloads(), c.downloads ? 1 : 0);
  EXPECT_EQ(FilesIn(programDir_.Path()), std::set<std::string>{"autostudy"});
  EXPECT_EQ(testsupport::ReadFileBytes(programDir_.File("autostudy")), "old program");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UpdaterFailureTest,
    ::testing::Values(
        FailureCase{"MarkersOfAnotherProduct", "", "", "--Other开始--{\"url\":\"u\"}--Other结束--",
                    kNoLink, false},
        FailureCase{"SectionNotJson", "", "", "--" + kTitle + "开始--url=u--" + kTitle + "结束--",
                    kNoLink, false},
        FailureCase{"NoUrl", "", "",
                    "--" + kTitle + "开始--{\"version\":\"1.1.5\"}--" + kTitle + "结束--", kNoLink,
                    false},
        FailureCase{"GarbageAnswer", "", "", "\x01\x02<html>", kNoLink, false},
        FailureCase{"VersionWithSlash", "1/../../escaped", "/new.exe", "", kFailed, false,
                    kUnusableName},
        FailureCase{"VersionWithBackslash", "1\\\\x", "/new.exe", "", kFailed, false,
                    kUnusableName},
        FailureCase{"VersionWithColon", "c:1", "/new.exe", "", kFailed, false, kUnusableName},
        FailureCase{"VersionWithDots", "1..5", "/new.exe", "", kFailed, false, kUnusableName},
        // The box says what the transfer said, not just that it failed.
        FailureCase{"NotFound", "1.1.5", "/missing.exe", "", kFailed, true,
                    "/missing.exe 没有完成：网络传输出错（The requested URL returned error: 404）"},
        FailureCase{"UnsignedDownload", "1.1.5", "/unsigned.exe", "", kFailed, true,
                    kNotTheRelease},
        // What a hostile service may offer: a name with control bytes, a plain HTTP address,
        // an older or the same version (a rollback), and signed files that are not the release
        // offered (mix-and-match).
        FailureCase{"VersionWithNul", R"(1.1\u0000evil)", "/new.exe", "", kFailed, false,
                    kUnusableName},
        FailureCase{"VersionWithLineBreak", R"(1.2\n\t)", "/new.exe", "", kFailed, false,
                    kUnusableName},
        FailureCase{"VersionWithDelete", "1.2\x7f", "/new.exe", "", kFailed, false, kUnusableName},
        FailureCase{"PlainHttpUrl", "", "",
                    "--" + kTitle +
                        R"(开始--{"version":"1.1.5","url":"http://127.0.0.1:1/new.exe",)" +
                        R"("content":")" + kNotes + R"("}--)" + kTitle + "结束--",
                    kFailed, false, "下载地址不是 HTTPS 地址：http://127.0.0.1:1/new.exe"},
        FailureCase{"OlderVersion", "1.1.3", "/new.exe", "", kFailed, false,
                    "更新服务提供的 1.1.3 版不比正在运行的 1.1.4 版新"},
        FailureCase{"SameVersion", "1.1.4", "/new.exe", "", kFailed, false,
                    "更新服务提供的 1.1.4 版不比正在运行的 1.1.4 版新"},
        FailureCase{"SignedAsUpdater", "1.1.5", "/variant/updater-role.exe", "", kFailed, true,
                    kNotTheRelease},
        FailureCase{"SignedForAnotherProduct", "1.1.5", "/variant/other-product.exe", "", kFailed,
                    true, kNotTheRelease},
        FailureCase{"SignedForAnotherVersion", "1.1.5", "/variant/other-version.exe", "", kFailed,
                    true, kNotTheRelease},
        FailureCase{"OldFormatBlock", "1.1.5", "/variant/old-format.exe", "", kFailed, true,
                    kNotTheRelease}),
    [](const auto& info) { return std::string(info.param.name); });

// Started with the title alone, the updater knows no running version to compare with.
TEST_F(UpdaterTest, EmptyVersionNamesTheFileAfterTheTitleAlone) {
  const std::string unversioned =
      testsigning::Signed(kProgramPayload, publisher_, testsigning::ProgramRelease(""));
  Serve("unversioned.exe", unversioned);
  Answer(Release("", server_.Url("/served/unversioned.exe")));
  updater::UpdaterContext context = MakeContext();
  context.runningVersion.clear();
  updater::RunUpdate(context);

  ASSERT_EQ(view_.messages.size(), 1u);
  EXPECT_THAT(view_.messages[0], ::testing::StartsWith(kSucceeded + "\n"));
  EXPECT_EQ(testsupport::ReadFileBytes(NewProgramPath("")), unversioned);
}

TEST_F(UpdaterTest, UnknownTotalLeavesTheProgressBarAtZero) {
  Answer(Release("1.1.5", server_.Url("/chunked.exe")));
  updater::UpdaterContext context = MakeContext();
  updater::RunUpdate(context);

  ASSERT_EQ(view_.messages.size(), 1u);
  EXPECT_THAT(view_.messages[0], ::testing::StartsWith(kSucceeded + "\n"));
  ASSERT_FALSE(view_.positions.empty());
  EXPECT_EQ(*std::max_element(view_.positions.begin(), view_.positions.end()), 0);
  EXPECT_EQ(testsupport::ReadFileBytes(NewProgramPath("1.1.5")), newProgram_);
}

TEST_F(UpdaterTest, DownloadRedirectedToAnotherHostIsFollowed) {
  testsupport::LocalServer otherHost(ca_.ServerCertFile(), ca_.ServerKeyFile());
  const std::string target = "https://localhost:" + std::to_string(server_.Port()) + "/new.exe";
  otherHost.Routes().Get("/moved.exe", [&](const httplib::Request&, httplib::Response& response) {
    response.set_redirect(target);
  });
  ASSERT_TRUE(otherHost.Start());
  Answer(Release("1.1.5", otherHost.Url("/moved.exe")));
  updater::UpdaterContext context = MakeContext();
  updater::RunUpdate(context);

  ASSERT_EQ(view_.messages.size(), 1u);
  EXPECT_THAT(view_.messages[0], ::testing::StartsWith(kSucceeded + "\n"));
  EXPECT_EQ(testsupport::ReadFileBytes(NewProgramPath("1.1.5")), newProgram_);
}

// An empty answer and a refused connection end the program silently. A non-empty answer without
// this product's section is different: it shows a message and keeps the window, as the
// GarbageAnswer case has it.
TEST_F(UpdaterTest, NoAnswerEndsWithoutAMessage) {
  for (const std::string& address : {server_.Url("/"), std::string("https://127.0.0.1:1/")}) {
    SCOPED_TRACE(address);
    Answer("");
    // A fresh view for each address; ended would otherwise still be true from the first round.
    RecordingView view;
    autostudy::Settings settings;
    settings.updateServiceBase = address;
    updater::UpdaterContext context(settings, programDir_.Path(), view);
    context.productTitle = kTitle;

    updater::RunUpdate(context);
    EXPECT_TRUE(view.ended);
    EXPECT_TRUE(view.messages.empty());
  }
}

// The result is cut, not rounded: 2 of 3 gives 666, although 2000/3 is nearer to 667. A total of 0
// gives 0 instead of a division by zero. The UINT64_MAX cases rule out a plain progress * 1000 in
// 64 bits, which would wrap around.
TEST(ProgressPosition, IsTheIntegerPartOfPerMille) {
  struct Case {
    uint64_t progress, total;
    int expected;
  };
  for (const Case& c :
       {Case{0, 0, 0}, Case{500, 0, 0}, Case{0, 100, 0}, Case{1, 3, 333}, Case{2, 3, 666},
        Case{999, 1000, 999}, Case{100, 100, 1000}, Case{4000000000ull, 8000000000ull, 500},
        // More than announced keeps the bar full.
        Case{2000, 1000, 1000}, Case{UINT64_MAX, 1, 1000}, Case{UINT64_MAX, UINT64_MAX, 1000}}) {
    EXPECT_EQ(updater::ProgressPosition(c.progress, c.total), c.expected)
        << c.progress << "/" << c.total;
  }
}

TEST(IsUsableVersionText, RefusesWhatLeadsOutOfTheDirectory) {
  // 95 5C is a single GBK character whose second byte equals a backslash. It must pass, so the
  // check has to go by characters and not by bytes.
  for (const char* good : {"1.1.5", "", "2.0-beta", "\x95\x5c"}) {
    EXPECT_TRUE(updater::IsUsableVersionText(good)) << good;
  }
  // Separators, colons, control bytes and two dots in a row are refused; single dots, as in 1.1.5,
  // are fine.
  for (const char* bad :
       {"1/2", "..", "1..2", "a\\b", "c:", "../x", "1.2\n\t", "1.2\x7f", "\x1f"}) {
    EXPECT_FALSE(updater::IsUsableVersionText(bad)) << bad;
  }
  // A NUL inside would cut the file name short.
  EXPECT_FALSE(updater::IsUsableVersionText(std::string_view("1.1\0evil", 8)));
}

}  // namespace
