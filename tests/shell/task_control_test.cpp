/*
 * The handlers of the Start, Stop and Home buttons are called directly, and their effect is read
 * from the flags, window, log and study data of the context and from the navigations the fake
 * browser recorded. The study task is replaced by one that counts its starts and fulfils a
 * promise. As it never clears the running flag, the context still counts as running after Start,
 * which gives the tests a steady state to click Stop or Start in.
 */
#include "shell/task_control.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "context_fixture.h"

namespace autostudy::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Tests that click Start should call ExpectTaskStarted before they end, since the task's thread
// uses the context and the counter of the fixture.
class TaskControlTest : public ContextTest {
 protected:
  void SetUp() override {
    UseFakeBrowser();
    // The task only reports that it ran; it leaves the flags to the test. Its thread holds the
    // promise, which may outlive the test.
    auto started = std::make_shared<std::promise<void>>();
    taskStarted = started->get_future();
    context.services.runStudyTask = [this, started](AppContext& taskContext) {
      EXPECT_EQ(&taskContext, &context);
      // A promise can be fulfilled only once, so a second start is merely counted. Counting comes
      // first, so whoever has waited on the future sees at least 1.
      if (++taskStarts == 1) started->set_value();
    };
  }

  // The ten seconds are only an upper limit; the wait ends as soon as the task reports. A failed
  // ASSERT leaves this helper, not the test that called it.
  void ExpectTaskStarted() {
    ASSERT_EQ(taskStarted.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  }

  // Atomic because the task's thread increments it while the test's thread reads it.
  std::atomic<int> taskStarts{0};
  std::future<void> taskStarted;
};

struct StartCase {
  const char* name;
  std::string shownAddress;
  int expectedStartedOnProjectPage;
  std::vector<std::string> expectedNavigations;
};

class StartPageTest : public TaskControlTest, public ::testing::WithParamInterface<StartCase> {};

TEST_P(StartPageTest, StartLooksAtThePageShown) {
  const StartCase& c = GetParam();
  fakeBrowser->SetCurrentAddress(c.shownAddress);
  context.startedOnProjectPage = 1;  // left over from an earlier task

  OnStartClicked(context);

  EXPECT_EQ(context.window.StatusText(), "正在执行");
  EXPECT_FALSE(context.window.StartEnabled());
  EXPECT_EQ(context.taskRunning.load(), 1);
  EXPECT_EQ(context.startedOnProjectPage.load(), c.expectedStartedOnProjectPage);
  EXPECT_EQ(fakeBrowser->Navigations(), c.expectedNavigations);
  const auto messages = LogMessages(context.window);
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.front(), "Quillora,启动就绪 初始化数据" + fakeBrowser->CurrentAddress());
  ExpectTaskStarted();
}

INSTANTIATE_TEST_SUITE_P(
    Pages, StartPageTest,
    ::testing::Values(
        StartCase{"ProjectDetail", kSite + "usercenter/projectDtail?projectId=7", 1, {}},
        StartCase{"NothingLoaded", "", 0, {kSite + "usercenter/index"}},
        StartCase{"OtherPageOfTheSite", kSite + "usercenter/index", 0, {}},
        StartCase{
            "ProjectDetailOfAnotherSite", "http://other.test/usercenter/projectDtail", 0, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TaskControlTest, StartRegistersTheBrowserHandlersAgain) {
  fakeBrowser->SetCurrentAddress(kSite + "usercenter/index");
  OnStartClicked(context);
  // The fake drops the event when no handler is registered, so the line in the log proves that
  // there is one.
  fakeBrowser->DeliverPageLoaded();
  EXPECT_EQ(LogMessages(context.window).front(), "页面加载完成");
  ExpectTaskStarted();
}

TEST_F(TaskControlTest, SecondStartWhileRunningChangesNothing) {
  fakeBrowser->SetCurrentAddress(kSite + "usercenter/index");
  OnStartClicked(context);
  ExpectTaskStarted();
  const std::string logBefore = context.window.LogText();

  // A text that differs from the one Start sets, so that a second Start writing the status again
  // would show.
  context.window.SetStatusText("执行中");
  OnStartClicked(context);

  EXPECT_EQ(context.window.LogText(), logBefore);
  EXPECT_EQ(context.window.StatusText(), "执行中");
  EXPECT_EQ(taskStarts.load(), 1);
}

TEST_F(TaskControlTest, StopClickedAsTheLastTaskEndedDoesNotStopTheNext) {
  // The click came after the ending task had cleared its stop request, before it went idle.
  context.stopRequested = 1;
  OnStartClicked(context);
  ExpectTaskStarted();
  // The replaced task leaves the flags alone, so the 0 can only come from Start itself.
  EXPECT_EQ(context.stopRequested.load(), 0);
}

TEST_F(TaskControlTest, StopWhileIdleOnlyLogs) {
  context.study.Set(&StudyState::courseListJson, "[1]");

  OnStopClicked(context);

  EXPECT_THAT(LogMessages(context.window), ElementsAre("正在执行.中止任务.请稍等22."));
  EXPECT_EQ(context.stopRequested.load(), 0);
  EXPECT_EQ(context.study.Get(&StudyState::courseListJson), "[1]");
  EXPECT_THAT(fakeBrowser->Navigations(), IsEmpty());
}

TEST_F(TaskControlTest, StopWhileRunningRequestsStopDropsDataAndGoesToTheSite) {
  fakeBrowser->SetCurrentAddress(kSite + "usercenter/projectDtail?projectId=7");
  OnStartClicked(context);
  ExpectTaskStarted();
  // Filled in after the task has started, so that only Stop can account for the fields being empty
  // below.
  context.study.Set(&StudyState::courseListJson, "[1]");
  context.study.Set(&StudyState::answersJson, "{}");

  OnStopClicked(context);

  const auto messages = LogMessages(context.window);
  // The navigation's page load comes last.
  ASSERT_GE(messages.size(), 3u);
  // Newest first: Stop logs the "22" line, which it also does when idle, then the line for a
  // running task, and navigates after that. The fake delivers page-loaded inside Navigate, so its
  // line is already there.
  EXPECT_EQ(messages[0], "页面加载完成");
  EXPECT_EQ(messages[1], "正在执行.中止任务.请稍等.");
  EXPECT_EQ(messages[2], "正在执行.中止任务.请稍等22.");
  EXPECT_EQ(context.stopRequested.load(), 1);
  // Stop only asks. The task still counts as running, and Start stays disabled with it.
  EXPECT_EQ(context.taskRunning.load(), 1);
  EXPECT_FALSE(context.window.StartEnabled());
  EXPECT_EQ(context.study.Get(&StudyState::courseListJson), "");
  EXPECT_EQ(context.study.Get(&StudyState::answersJson), "");
  // Start found a project page and did not navigate, so the one address recorded here is from
  // Stop.
  EXPECT_THAT(fakeBrowser->Navigations(), ElementsAre(kSite));
}

TEST_F(TaskControlTest, HomeNavigatesOnlyWhileIdle) {
  struct Case {
    int taskRunning;
    int stopRequested;
    std::vector<std::string> expectedNavigations;
  };
  const Case cases[] = {{0, 0, {kSite}}, {1, 0, {}}, {1, 1, {}}};
  for (const Case& c : cases) {
    // A new fake for each row keeps the navigations of one row out of the next.
    auto browser = std::make_shared<FakeBrowser>();
    context.browser.Reset(browser);
    context.taskRunning = c.taskRunning;
    context.stopRequested = c.stopRequested;
    OnHomeClicked(context);
    EXPECT_EQ(browser->Navigations(), c.expectedNavigations)
        << "running " << c.taskRunning << ", stopping " << c.stopRequested;
  }
  // Home logs nothing itself, and the page load of its navigation adds no line because no handler
  // was set on the row's own fake.
  EXPECT_THAT(LogMessages(context.window), IsEmpty());
}

}  // namespace
}  // namespace autostudy::test
