#include "automation/page_recovery.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "automation_test_support.h"

namespace autostudy::test {
namespace {

using std::chrono::seconds;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

const std::string kVideoPage = std::string(kSite) + "videoPlayer?cId=201";
const std::string kPracticePage = std::string(kSite) + "usercenter/practice?courseId=201";
constexpr char kLine[] = ".video_dabiao";

TEST(RetryPacingTest, GrowsToAMinuteAndStartsOverAfterASuccess) {
  RetryPacing pacing;
  std::vector<long> steps;
  for (int i = 0; i < 6; ++i) steps.push_back(pacing.Next().count());
  EXPECT_THAT(steps, ElementsAre(5, 10, 20, 60, 60, 60));
  pacing.Reset();
  EXPECT_EQ(pacing.Next(), seconds(5));
}

class PageRecoveryTest : public ::testing::Test {
 protected:
  AppContext& context() { return *harness_.context; }
  FakeBrowser& browser() { return *harness_.browser; }
  std::vector<std::string> Log() { return LogMessagesInOrder(context().window); }

  Harness& harness_ = NewHarness();
  PageRecovery recovery_{context()};
};

TEST_F(PageRecoveryTest, PageWithoutProgressLineIsReloadedWithGrowingPauses) {
  VideoWatch watch(context(), recovery_, kVideoPage);
  // Four rounds of five seconds without the line, then a reload; the pause grows per failure.
  for (int round = 0; round < 16; ++round) ASSERT_TRUE(watch.CheckRound());
  EXPECT_THAT(Log(), ElementsAre("视频页面未能正常加载,5秒后重新加载页面", "正在重新加载页面",
                                 "视频页面未能正常加载,10秒后重新加载页面", "正在重新加载页面",
                                 "视频页面未能正常加载,20秒后重新加载页面", "正在重新加载页面",
                                 "视频页面未能正常加载,60秒后重新加载页面", "正在重新加载页面"));
  EXPECT_EQ(browser().Navigations(), std::vector<std::string>(4, kVideoPage));

  // Once the page works, the next failure waits the first step again.
  browser().SetText(kLine, 1, "达标要求：90%  当前进度：10%");
  ASSERT_TRUE(watch.CheckRound());
  browser().ClearPage();
  for (int round = 0; round < 4; ++round) ASSERT_TRUE(watch.CheckRound());
  EXPECT_EQ(Log()[Log().size() - 2], "视频页面未能正常加载,5秒后重新加载页面");
}

TEST_F(PageRecoveryTest, VideoThatDoesNotAdvanceForAMinuteIsReloaded) {
  VideoWatch watch(context(), recovery_, kVideoPage);
  // A rising line never reloads.
  for (int percent = 10; percent < 40; ++percent) {
    browser().SetText(kLine, 1, "达标要求：90%  当前进度：" + std::to_string(percent) + "%");
    ASSERT_TRUE(watch.CheckRound());
  }
  EXPECT_THAT(Log(), IsEmpty());
  // Twelve more rounds at the same value: a minute without a rise.
  for (int round = 0; round < 11; ++round) ASSERT_TRUE(watch.CheckRound());
  EXPECT_THAT(Log(), IsEmpty());
  ASSERT_TRUE(watch.CheckRound());
  EXPECT_THAT(Log(), ElementsAre("视频已60秒没有进展,5秒后重新加载页面", "正在重新加载页面"));
  EXPECT_THAT(browser().Navigations(), ElementsAre(kVideoPage));
}

TEST_F(PageRecoveryTest, VideoThatReportsAMediaErrorIsReloadedAtItsNextRound) {
  VideoWatch watch(context(), recovery_, kVideoPage);
  browser().SetText(kLine, 1, "达标要求：90%  当前进度：10%");
  ASSERT_TRUE(watch.CheckRound());
  context().coursePage.RecordVideoError(4);
  // The reloaded page's video fails again while its document loads: that error is its own.
  browser().OnNavigate("videoPlayer?", [this](FakeBrowser& page, const std::string&) {
    context().coursePage.RecordVideoError(2);
    page.SetText(kLine, 1, "达标要求：90%  当前进度：10%");
  });
  ASSERT_TRUE(watch.CheckRound());
  EXPECT_THAT(Log(), ElementsAre("视频播放出错(错误代码 4),5秒后重新加载页面", "正在重新加载页面"));
  EXPECT_EQ(context().coursePage.VideoError(), 2);
  ASSERT_TRUE(watch.CheckRound());
  EXPECT_THAT(Log(),
              ElementsAre("视频播放出错(错误代码 4),5秒后重新加载页面", "正在重新加载页面",
                          "视频播放出错(错误代码 2),10秒后重新加载页面", "正在重新加载页面"));
  EXPECT_THAT(browser().Navigations(), ElementsAre(kVideoPage, kVideoPage));
}

TEST_F(PageRecoveryTest, CreditCountsOnlyWhenTheFreshPageShowsTheTarget) {
  struct Case {
    const char* freshLine;  // nullptr: the fresh page never shows one
    bool kept;
    std::vector<std::string> log;  // after the first line
    int loads;                     // of the video page
  };
  const Case cases[] = {
      {"达标要求：90%  当前进度：95%", true, {"平台已记录进度 95%"}, 1},
      {"达标要求：90%  当前进度：90%", true, {"平台已记录进度 90%"}, 1},
      {"达标要求：90%  当前进度：40%", false, {"平台记录的进度为 40%,未达标,继续观看"}, 1},
      {"达标要求：0%  当前进度：2%", false, {"平台记录的进度为 2%,未达标,继续观看"}, 1},
      // A fresh page that never shows its line is reloaded at once, not after the watch's limit.
      {nullptr, false, {"视频页面未能正常加载,5秒后重新加载页面", "正在重新加载页面"}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.log.front());
    Harness& harness = NewHarness();
    PageRecovery recovery(*harness.context);
    // The page before the reload claimed the target.
    harness.browser->SetText(kLine, 1, "达标要求：90%  当前进度：100%");
    if (c.freshLine) {
      harness.browser->OnNavigate("videoPlayer?", [&c](FakeBrowser& page, const std::string&) {
        page.SetTextSequence(kLine, 1, {"", c.freshLine});
      });
    }
    harness.context->courseFinished = 1;
    VideoWatch watch(*harness.context, recovery, kVideoPage);
    EXPECT_EQ(watch.ConfirmCredit(), c.kept);
    EXPECT_EQ(harness.context->courseFinished, c.kept ? 1 : 0);
    std::vector<std::string> log{"正在刷新视频页面,确认平台已记录进度"};
    log.insert(log.end(), c.log.begin(), c.log.end());
    EXPECT_EQ(LogMessagesInOrder(harness.context->window), log);
    EXPECT_EQ(harness.browser->Navigations(), std::vector<std::string>(c.loads, kVideoPage));
  }
}

TEST_F(PageRecoveryTest, ExpiredSignInIsToldOnceThenTheCourseIsReopened) {
  const auto notices = RecordNotices(context());
  browser().SetCurrentAddress(std::string(kSite) + "login?next=videoPlayer%3FcId%3D201");
  VideoWatch watch(context(), recovery_, kVideoPage);
  std::atomic<bool> done{false};
  std::thread round([&] {
    EXPECT_TRUE(watch.CheckRound());
    done = true;
  });
  ASSERT_TRUE(WaitUntil([&] { return !Log().empty(); }));
  // The waits go on quietly while the user signs in.
  ASSERT_TRUE(WaitUntil([&] { return harness_.clock->Waits().size() >= 20; }));
  EXPECT_THAT(Log(), ElementsAre("登录已过期,请在浏览器中重新登录,登录后将自动继续"));
  // The user, away from the window, learns it from the desktop too, once.
  EXPECT_THAT(notices->Texts(), ElementsAre("登录已过期,等待重新登录后继续学习"));
  EXPECT_FALSE(done);
  // The site's sign-in leads to its home page.
  browser().SetCurrentAddress(std::string(kSite) + "usercenter/index");
  round.join();
  EXPECT_THAT(Log(), ElementsAre("登录已过期,请在浏览器中重新登录,登录后将自动继续",
                                 "已重新登录,继续学习当前课程"));
  EXPECT_THAT(browser().Navigations(), ElementsAre(kVideoPage));
  EXPECT_EQ(notices->Texts().size(), 1u);
}

TEST_F(PageRecoveryTest, StopEndsBackoffAndSignInWaits) {
  std::thread stopper([&] {
    WaitUntil([&] { return harness_.clock->Waits().size() >= 3; });
    context().stopRequested = 1;
  });
  EXPECT_FALSE(recovery_.Reload(kVideoPage, "视频页面未能正常加载"));
  stopper.join();
  EXPECT_THAT(browser().Navigations(), IsEmpty());
  EXPECT_LE(harness_.clock->Waits().size(), 4u);  // one-second steps, not the whole pause

  browser().SetCurrentAddress(std::string(kSite) + "login");
  EXPECT_FALSE(recovery_.WaitOutSignIn(kVideoPage));
  EXPECT_THAT(browser().Navigations(), IsEmpty());
}

TEST_F(PageRecoveryTest, PracticeWithoutQuestionsIsReloadedOnceThenRefused) {
  int loads = 0;
  browser().OnNavigate("usercenter/practice?",
                       [&loads](FakeBrowser&, const std::string&) { ++loads; });
  EXPECT_EQ(WaitForQuestions(context(), recovery_, kPracticePage), QuestionsWait::kRefused);
  EXPECT_EQ(loads, 1);
  EXPECT_THAT(Log(), ElementsAre("练习题未能加载,5秒后重新加载页面", "正在重新加载页面",
                                 "练习题未能加载,返回视频继续观看"));

  // Questions that show after the reload are answered.
  Harness& harness = NewHarness();
  PageRecovery recovery(*harness.context);
  harness.browser->OnNavigate("usercenter/practice?", [](FakeBrowser& page, const std::string&) {
    page.SetElements("ul li label", std::vector<FakeBrowser::Element>(10));
  });
  EXPECT_EQ(WaitForQuestions(*harness.context, recovery, kPracticePage), QuestionsWait::kShown);
  EXPECT_THAT(LogMessagesInOrder(harness.context->window),
              ElementsAre("练习题未能加载,5秒后重新加载页面", "正在重新加载页面"));

  harness.context->stopRequested = 1;
  harness.browser->ClearPage();
  EXPECT_EQ(WaitForQuestions(*harness.context, recovery, kPracticePage), QuestionsWait::kStopped);
}

}  // namespace
}  // namespace autostudy::test
