#include "shell/startup.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "context_fixture.h"
#include "shell/task_control.h"

namespace autostudy::test {
namespace {

using ::testing::ElementsAre;

// Start-up with every module recording what it was called with, in order.
class StartupTest : public ContextTest {
 protected:
  void SetUp() override {
    // Stale data planted here must be gone by the update check, whose record reads the list and is
    // expected to end in "list []".
    context.study.Set(&StudyState::courseListJson, "[left over]");
    context.services.checkForUpdate = [this](AppContext& c) {
      calls.push_back("update check at " + c.updateServiceAddress + " version " + c.programVersion +
                      " title " + c.productTitle + " data [" + c.dataDirectory + "] list [" +
                      c.study.Get(&StudyState::courseListJson) + "]");
      return UpdateCheckOutcome{};
    };
    context.services.deployKit = [this](AppContext&, std::string& directory) {
      // The directory arrives by reference and is left unchanged, so the record holds just what
      // start-up passed in.
      calls.push_back("deploy [" + directory + "]");
    };
    // The fake plays both parts: here it is handed over as the events object, and openKit returns
    // it as the browser. Both are raw pointers, while the fixture's shared pointer goes on owning
    // it.
    context.services.initKit = [this](int value, const void*, int length, browser::KitObject**,
                                      browser::KitEvents** kitEvents, const char* folder) {
      calls.push_back("init " + std::to_string(value) + " " + std::to_string(length) + " " +
                      folder);
      *kitEvents = fakeBrowser.get();
      return 1;
    };
    context.services.openKit = [this](void* host, const char* address,
                                      const browser::BrowserOpenOptions* options) {
      calls.push_back(std::string("open ") + (host == &hostWindow ? "frame " : "elsewhere ") +
                      address);
      // Copied, because the test looks at the options after start-up has returned.
      openedWith = *options;
      return fakeBrowser.get();
    };
  }

  std::vector<std::string> calls;
  // Only its address counts: openKit compares it with the host it is given to tell the frame from
  // anything else.
  int hostWindow = 0;
  browser::BrowserOpenOptions openedWith;
};

TEST_F(StartupTest, RunsTheStepsInOrderAndOpensTheBrowserIntoTheFrame) {
  OnMainWindowCreated(context, &hostWindow);

  // "data []" in the first record shows that the data directory is not yet set during the update
  // check, though it is by the end. The order of the list matters too: init falls between the
  // second and third deploy.
  EXPECT_THAT(calls, ElementsAre("update check at https://update.test/klb/updatebytervane/ "
                                 "version 1.1.4 title Quillora全自动学习工具 data [] list []",
                                 "deploy [/opt/prog/DaTa]", "deploy []", "init 0 0 /opt/prog",
                                 "deploy []", "open frame " + kSite + "usercenter/index"));
  EXPECT_EQ(context.dataDirectory, "/opt/prog/DaTa");
  // Every field is checked, not just the three that are set, so an option filled in by mistake
  // fails as well. The streamed number tells which field it was.
  for (int field = 1; field <= browser::BrowserOpenOptions::kFieldCount; ++field) {
    EXPECT_EQ(openedWith.Number(field), (field == 23 || field == 24) ? 1 : 0) << field;
    EXPECT_EQ(openedWith.Text(field), field == 7 ? "/opt/prog/DaTa" : "") << field;
  }
  EXPECT_EQ(context.browser.Get().get(), fakeBrowser.get());
  EXPECT_THAT(LogMessages(context.window), ElementsAre("Quillora,启动就绪"));

  // The handlers sit on the opened browser and the kit's events object.
  fakeBrowser->DeliverPageLoaded();
  // The log is newest first, so the address delivered last is expected at the front.
  fakeBrowser->DeliverAddress("about:blank");
  EXPECT_THAT(LogMessages(context.window),
              ElementsAre("about:blank", "页面加载完成", "Quillora,启动就绪"));
}

// A data folder that stays open to others (on a file system without owner rights, where its
// mode cannot be changed) holds the sign-in cookies: the log says so.
TEST_F(StartupTest, DataFolderThatStaysOpenToOthersIsTold) {
  std::string folder = ::testing::TempDir() + "open-data-XXXXXX";
  ASSERT_NE(mkdtemp(folder.data()), nullptr);
  chmod(folder.c_str(), 0755);
  context.services.chooseDataDirectory = [&folder](const std::string&) {
    return platform::Result<std::string>::Success(folder);
  };
  OnMainWindowCreated(context, &hostWindow);
  EXPECT_THAT(LogMessages(context.window),
              ElementsAre("Quillora,启动就绪",
                          "数据文件夹 " + folder +
                              " 无法设为仅本人可读,其中的登录信息和日志其他用户也能看到"));
  std::filesystem::remove_all(folder);
}

TEST_F(ContextTest, StartupWithoutABrowserStillCompletesAndTheButtonsStillWork) {
  // The default services: no update check, no kit, so the browser stays the placeholder.
  OnMainWindowCreated(context, nullptr);

  EXPECT_NE(dynamic_cast<browser::PlaceholderBrowser*>(context.browser.Get().get()), nullptr);
  EXPECT_THAT(LogMessages(context.window), ElementsAre("Quillora,启动就绪"));

  OnStartClicked(context);
  OnStopClicked(context);
  EXPECT_EQ(context.window.StatusText(), "正在执行");
  // Read from the end: the ready line, the line of Start with no address after it, then the two
  // lines of Stop. The second of those appears only when a task counts as running, so Start did
  // take effect without a browser.
  EXPECT_THAT(LogMessages(context.window),
              ElementsAre("正在执行.中止任务.请稍等.", "正在执行.中止任务.请稍等22.",
                          "Quillora,启动就绪 初始化数据", "Quillora,启动就绪"));
}

// One way for start-up to end: what the two replaced services answer, then the exit status and
// message expected from that.
struct StartEndCase {
  const char* name;
  UpdateCheckOutcome update;
  bool dataFolderWritable;
  int status;
  const char* line;  // on the standard error stream
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// struct. Failures then show the case name instead of raw bytes.
void PrintTo(const StartEndCase& startEnd, std::ostream* out) {
  *out << startEnd.name;
}

class StartEndTest : public ContextTest, public ::testing::WithParamInterface<StartEndCase> {};

// Start-up that cannot go on ends the process with a reason; only the hand-over to the updater
// is no failure. Without a screen no box holds the end.
TEST_P(StartEndTest, EndsWithTheReasonAndItsStatus) {
  // In this style the child process runs the test afresh from its beginning up to the death
  // statement instead of going on from a fork, which matters once threads may exist.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const StartEndCase& c = GetParam();
  context.services.checkForUpdate = [&c](AppContext&) { return c.update; };
  context.services.chooseDataDirectory = [&c](const std::string&) {
    return c.dataFolderWritable
               ? platform::Result<std::string>::Success("/opt/prog/DaTa")
               : platform::Result<std::string>::Failure("no data folder can be written");
  };
  // The line is used as a regular expression, so a dot in it matches any character. The anchors
  // leave no room for other output before or after the message.
  EXPECT_EXIT(OnMainWindowCreated(context, nullptr), ::testing::ExitedWithCode(c.status),
              std::string("^autostudy: ") + c.line + "\n$");
}

using Next = UpdateCheckOutcome::Next;

// The empty outcome in the last case lets start-up go on past the update check, so that the
// missing folder is what ends it. The names become test name suffixes and must be unique and free
// of spaces.
INSTANTIATE_TEST_SUITE_P(
    Cases, StartEndTest,
    ::testing::Values(StartEndCase{"UpdateServiceUnreachable",
                                   {Next::kCannotStart, "the update service at x gave no answer"},
                                   true,
                                   kStartFailedStatus,
                                   "the update service at x gave no answer"},
                      StartEndCase{"HandedOverToTheUpdater",
                                   {Next::kHandedOver, "version 1.1.5 is available"},
                                   true,
                                   0,
                                   "version 1.1.5 is available"},
                      StartEndCase{"NoWritableDataFolder",
                                   {},
                                   false,
                                   kStartFailedStatus,
                                   "no data folder can be written"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace autostudy::test
