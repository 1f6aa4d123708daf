#include "automation/page_recovery.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <optional>
#include <thread>

#include "appcore/course_page.h"
#include "automation_test_support.h"

namespace autostudy::test {
namespace {

using std::chrono::seconds;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

const std::string kVideoPage = std::string(kSite) + "videoPlayer?cId=201";
const std::string kPracticePage = std::string(kSite) + "usercenter/practice?courseId=201";
const std::string kSignInPage = std::string(kSite) + "passport/signin?next=videoPlayer%3FcId%3D201";
const std::string kProgressData = std::string(kSite) + "video/getUserCoursePercent?uuid=u";
constexpr char kLine[] = ".video_dabiao";
constexpr char kPlayButton[] = ".plyr__controls button";
constexpr char kPassword[] = "input[type=password]";

// A course video that plays: each look finds it a second further on.
void ShowPlayingVideo(FakeBrowser& page) {
  page.SetVideo(kPlayButton, 1,
                {.present = true, .hasSource = true, .position = 0, .paused = false}, 1.0);
}

void ShowSignInPage(FakeBrowser& page) {
  page.ClearPage();
  page.SetCurrentAddress(kSignInPage);
  page.SetElements(kPassword, std::vector<FakeBrowser::Element>(1));
}

// The number of one-second pauses among the waits so far.
std::chrono::seconds TimeWaited(const FastClock& clock) {
  std::chrono::milliseconds total{0};
  for (auto wait : clock.Waits()) total += wait;
  return std::chrono::duration_cast<std::chrono::seconds>(total);
}

TEST(RetryPacingTest, GrowsToAMinuteAndStartsOverAfterASuccess) {
  RetryPacing pacing;
  std::vector<long> steps;
  for (int i = 0; i < 6; ++i) steps.push_back(pacing.Next().count());
  EXPECT_THAT(steps, ElementsAre(5, 10, 20, 60, 60, 60));
  pacing.Reset();
  EXPECT_EQ(pacing.Next(), seconds(5));
}

// The site answers: every page it shows delivers a response of its own.
void SiteAnswers(FakeBrowser& site) {
  site.DeliverResponse(std::string(kSite) + "user/getUserInfo", KitBody(u8"{}"));
}

Harness& AnsweringSite() {
  Harness& harness = NewHarness();
  harness.browser->OnNavigate("", [](FakeBrowser& page, const std::string&) { SiteAnswers(page); });
  return harness;
}

class PageRecoveryTest : public ::testing::Test {
 protected:
  AppContext& context() { return *harness_.context; }
  FakeBrowser& browser() { return *harness_.browser; }
  // The log without the capture's line for the progress data.
  std::vector<std::string> Log() {
    std::vector<std::string> log = LogMessagesInOrder(context().window);
    std::erase(log, "获取.uuid u");
    return log;
  }
  // A watch of the video page, opened just now.
  VideoWatch OpenedWatch() {
    VideoWatch watch(context(), recovery_, kVideoPage);
    SiteAnswers(browser());
    return watch;
  }

  Harness& harness_ = AnsweringSite();
  PageRecovery recovery_{context()};
};

// The page's progress data arrives: the page has its own data, and whatever its video shows now
// is its own verdict.
void DeliverProgressData(FakeBrowser& page) {
  page.DeliverResponse(kProgressData, KitBody(u8R"({"data":{}})"));
}

TEST_F(PageRecoveryTest, PageWhoseVideoNeverShowsIsReloadedWithGrowingPatienceAndPauses) {
  VideoWatch watch = OpenedWatch();
  DeliverProgressData(browser());
  // The first page shows no player; the reloaded ones a player the page's scripts never gave
  // anything to play, though their data arrived. Neither video ever shows: 20 s, then 40 s,
  // then 80 s of patience before each reload, so that a site merely that slow still gets through.
  browser().OnNavigate("videoPlayer?", [](FakeBrowser& page, const std::string&) {
    page.SetVideo(kPlayButton, 1, {.present = true, .hasSource = false});
    DeliverProgressData(page);
  });
  std::vector<int> roundsBeforeReload;
  int rounds = 0;
  while (roundsBeforeReload.size() < 3) {
    ASSERT_TRUE(watch.CheckRound());
    ++rounds;
    if (browser().Navigations().size() > roundsBeforeReload.size()) {
      roundsBeforeReload.push_back(rounds);
      rounds = 0;
    }
  }
  EXPECT_THAT(roundsBeforeReload, ElementsAre(4, 8, 16));
  EXPECT_THAT(Log(), ElementsAre("视频页面未能正常加载,5秒后重新加载页面", "正在重新加载页面",
                                 "视频页面未能正常加载,10秒后重新加载页面", "正在重新加载页面",
                                 "视频页面未能正常加载,20秒后重新加载页面", "正在重新加载页面"));
  EXPECT_EQ(browser().Navigations(), std::vector<std::string>(3, kVideoPage));

  // Once the video plays, the next failure waits the first pause again.
  ShowPlayingVideo(browser());
  for (int round = 0; round < 2; ++round) ASSERT_TRUE(watch.CheckRound());
  browser().ClearPage();
  for (int round = 0; round < 32 && browser().Navigations().size() < 4; ++round)
    ASSERT_TRUE(watch.CheckRound());
  EXPECT_EQ(Log()[Log().size() - 2], "视频页面未能正常加载,5秒后重新加载页面");
}

TEST_F(PageRecoveryTest, PageWaitingForItsProgressDataIsNotReloaded) {
  // The progress data answers 30 s late, and the video gets its source only then.
  browser().SetVideo(kPlayButton, 1, {.present = true, .hasSource = false});
  VideoWatch watch = OpenedWatch();
  for (int round = 0; round < 6; ++round) ASSERT_TRUE(watch.CheckRound());
  DeliverProgressData(browser());
  ShowPlayingVideo(browser());
  for (int round = 0; round < 12; ++round) ASSERT_TRUE(watch.CheckRound());
  EXPECT_THAT(browser().Navigations(), IsEmpty());
  EXPECT_THAT(Log(), IsEmpty());
}

TEST_F(PageRecoveryTest, PageWhoseProgressDataNeverArrivesIsReloadedAfterTwoMinutes) {
  browser().SetVideo(kPlayButton, 1, {.present = true, .hasSource = false});
  VideoWatch watch = OpenedWatch();
  int rounds = 0;
  while (browser().Navigations().empty() && rounds < 100) {
    ASSERT_TRUE(watch.CheckRound());
    ++rounds;
  }
  EXPECT_EQ(rounds, 24);
  EXPECT_THAT(Log(), ElementsAre("视频页面未能正常加载,5秒后重新加载页面", "正在重新加载页面"));
}

// A verification box that none of the known dialogs is lies on the player and pauses it.
class PersonNeededTest : public PageRecoveryTest {
 protected:
  void SetUp() override {
    notices_ = RecordNotices(context());
    ShowPlayingVideo(browser());
    watch_.emplace(OpenedWatch());
    DeliverProgressData(browser());
    for (int round = 0; round < 2; ++round) ASSERT_TRUE(watch_->CheckRound());
    browser().UpdateVideo(kPlayButton, 1, [](browser::VideoState& video) {
      video.paused = true;
      video.covered = true;
    });
  }
  // Rounds of the watch; the round the course was given up at, 0 when it was not.
  int Rounds(int count) {
    for (int round = 1; round <= count; ++round) {
      EXPECT_TRUE(watch_->CheckRound());
      if (!watch_->GiveUpReason().empty()) return round;
    }
    return 0;
  }

  std::shared_ptr<TextRecord> notices_;
  std::optional<VideoWatch> watch_;
  const std::string kNeeded = "页面需要人工操作,请在浏览器中完成后将自动继续";
};

TEST_F(PersonNeededTest, PersonIsToldOnceRemindedEveryFiveMinutesAndTheVideoGoesOnByItself) {
  EXPECT_EQ(Rounds(12 * 12), 0);  // twelve minutes
  EXPECT_THAT(Log(), ElementsAre(kNeeded, "仍在等待页面上的人工操作,已等待5分钟",
                                 "仍在等待页面上的人工操作,已等待10分钟"));
  EXPECT_THAT(notices_->Texts(), ElementsAre(kNeeded));
  EXPECT_THAT(browser().Navigations(), IsEmpty());
  // Solved: the box is gone and the video plays on.
  browser().UpdateVideo(kPlayButton, 1, [](browser::VideoState& video) {
    video.paused = false;
    video.covered = false;
  });
  EXPECT_EQ(Rounds(2), 0);
  EXPECT_EQ(Log().back(), "视频已恢复播放,继续学习");
  EXPECT_THAT(browser().Navigations(), IsEmpty());
}

TEST_F(PersonNeededTest, CourseIsGivenUpAfterHalfAnHour) {
  // The first round after the box appeared still sees the last second played.
  EXPECT_EQ(Rounds(400), 1 + 360);
  EXPECT_EQ(watch_->GiveUpReason(), "页面等待人工操作30分钟仍未完成");
  EXPECT_THAT(browser().Navigations(), IsEmpty());
}

TEST_F(PersonNeededTest, KnownDialogOnThePlayerIsNoCaseForAPerson) {
  // The monitor closes it; a page that stays still after all is reloaded as any stuck one.
  browser().SetText(".dialog-footer button span", 1, "我知道了");
  EXPECT_EQ(Rounds(13), 0);
  EXPECT_THAT(Log(), ElementsAre("视频已60秒没有进展,5秒后重新加载页面", "正在重新加载页面"));
  EXPECT_THAT(notices_->Texts(), IsEmpty());
}

TEST_F(PageRecoveryTest, PressThatTheVideoNeverAnsweredMayBeMadeAgainARoundLater) {
  browser().SetAttribute(kPlayButton, 1, "aria-label", "Play");
  browser().SetVideo(kPlayButton, 1, {.present = true, .hasSource = true, .paused = true});
  VideoWatch watch = OpenedWatch();
  DeliverProgressData(browser());
  ASSERT_TRUE(watch.CheckRound());
  EXPECT_TRUE(PressPlayOncePerPause(context(), "play"));
  EXPECT_FALSE(PressPlayOncePerPause(context(), "play"));
  ASSERT_TRUE(watch.CheckRound());
  EXPECT_TRUE(PressPlayOncePerPause(context(), "play"));
}

TEST_F(PageRecoveryTest, CoveredVideoNeverMeantToPlayIsNoCaseForAPerson) {
  browser().SetVideo(kPlayButton, 1,
                     {.present = true, .hasSource = true, .paused = true, .covered = true});
  VideoWatch watch = OpenedWatch();
  DeliverProgressData(browser());
  for (int round = 0; round < 13; ++round) ASSERT_TRUE(watch.CheckRound());
  EXPECT_THAT(Log(), ElementsAre("视频已60秒没有进展,5秒后重新加载页面", "正在重新加载页面"));
}

TEST_F(PageRecoveryTest, PlayingVideoIsNeverReloadedForALateRecordAndTheLogSaysSoEachMinute) {
  // The platform records by heartbeat, minutes apart: for three minutes the line shows nothing,
  // its template, or a value that does not rise after the first look.
  const struct {
    const char* line;
    size_t notices;
  } cases[] = {{"", 3}, {"达标要求：90%  当前进度：--%", 3}, {"达标要求：90%  当前进度：10%", 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    Harness& harness = NewHarness();
    PageRecovery recovery(*harness.context);
    ShowPlayingVideo(*harness.browser);
    harness.browser->SetText(kLine, 1, c.line);
    VideoWatch watch(*harness.context, recovery, kVideoPage);
    // The first look finds where the video stands, three minutes follow.
    for (int round = 0; round < 37; ++round) ASSERT_TRUE(watch.CheckRound());
    EXPECT_THAT(harness.browser->Navigations(), IsEmpty());
    EXPECT_EQ(LogMessagesInOrder(harness.context->window),
              std::vector<std::string>(c.notices, "视频正在播放,等待平台记录进度"));
  }
}

TEST_F(PageRecoveryTest, VideoThatHasEndedIsKeptWhileTheRecordIsAwaited) {
  browser().SetVideo(kPlayButton, 1,
                     {.present = true, .hasSource = true, .position = 300, .ended = true});
  browser().SetText(kLine, 1, "达标要求：90%  当前进度：85%");
  VideoWatch watch(context(), recovery_, kVideoPage);
  for (int round = 0; round < 25; ++round) ASSERT_TRUE(watch.CheckRound());
  EXPECT_THAT(browser().Navigations(), IsEmpty());
  EXPECT_THAT(Log(), ElementsAre("视频正在播放,等待平台记录进度", "视频正在播放,等待平台记录进度"));
}

TEST(PageRecoveryGiveUpTest, RecordThatNeverRisesGivesUpHalfAnHourAfterTheVideoPlayedThrough) {
  // Some platforms record only at the end: a long lecture still playing is never given up, a
  // video that has ended or started again is, 30 minutes (360 rounds) later.
  const struct {
    const char* name;
    browser::VideoState video;
    int restartAtRound;  // 0: never
    int givenUpAtRound;  // 0: not within the rounds
  } cases[] = {
      {"lecture still playing", {.present = true, .hasSource = true, .paused = false}, 0, 0},
      {"ended", {.present = true, .hasSource = true, .position = 3000, .ended = true}, 0, 360},
      {"started again", {.present = true, .hasSource = true, .paused = false}, 100, 100 + 359},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Harness& harness = NewHarness();
    PageRecovery recovery(*harness.context);
    harness.browser->SetVideo(kPlayButton, 1, c.video, 5.0);
    VideoWatch watch(*harness.context, recovery, kVideoPage);
    int givenUpAt = 0;
    for (int round = 1; round <= 720 && givenUpAt == 0; ++round) {
      if (round == c.restartAtRound) harness.browser->SetVideo(kPlayButton, 1, c.video, 5.0);
      ASSERT_TRUE(watch.CheckRound());
      if (!watch.GiveUpReason().empty()) givenUpAt = round;
    }
    EXPECT_EQ(givenUpAt, c.givenUpAtRound);
    if (givenUpAt) EXPECT_EQ(watch.GiveUpReason(), "视频播放完毕30分钟后平台仍未记录进度");
    EXPECT_THAT(harness.browser->Navigations(), IsEmpty());
  }
}

TEST_F(PageRecoveryTest, VideoKeptPlayingThatStandsStillForAMinuteIsReloaded) {
  // The line rising alone (a page that counts by itself) does not make a stuck video work.
  browser().SetVideo(kPlayButton, 1,
                     {.present = true, .hasSource = true, .position = 42, .paused = true});
  VideoWatch watch = OpenedWatch();
  for (int round = 0; round < 12; ++round) {
    browser().SetText(kLine, 1, "达标要求：90%  当前进度：" + std::to_string(10 + round) + "%");
    ASSERT_TRUE(watch.CheckRound());
  }
  EXPECT_THAT(Log(), IsEmpty());
  ASSERT_TRUE(watch.CheckRound());
  EXPECT_THAT(Log(), ElementsAre("视频已60秒没有进展,5秒后重新加载页面", "正在重新加载页面"));
  EXPECT_THAT(browser().Navigations(), ElementsAre(kVideoPage));
}

TEST_F(PageRecoveryTest, CourseVideoThatFailsIsReloadedAtItsNextRound) {
  VideoWatch watch = OpenedWatch();
  ShowPlayingVideo(browser());
  ASSERT_TRUE(watch.CheckRound());
  browser().SetVideo(kPlayButton, 1,
                     {.present = true, .hasSource = true, .position = 3, .error = 4});
  // The reloaded page's video fails too: the pause grows.
  browser().OnNavigate("videoPlayer?", [](FakeBrowser& page, const std::string&) {
    page.SetVideo(kPlayButton, 1, {.present = true, .hasSource = true, .error = 2});
  });
  ASSERT_TRUE(watch.CheckRound());
  ASSERT_TRUE(watch.CheckRound());
  EXPECT_THAT(Log(),
              ElementsAre("视频播放出错(错误代码 4),5秒后重新加载页面", "正在重新加载页面",
                          "视频播放出错(错误代码 2),10秒后重新加载页面", "正在重新加载页面"));
  EXPECT_THAT(browser().Navigations(), ElementsAre(kVideoPage, kVideoPage));
}

struct CreditCase {
  const char* name;
  std::vector<std::string> freshLines;  // successive readings of the fresh page's line
  int dataAtRead;                       // the progress data arrives after this read; 0: never
  bool videoShows;
  bool kept;
  std::vector<std::string> log;  // after the first line
  int loads;                     // of the video page
};

class CreditTest : public ::testing::TestWithParam<CreditCase> {};

TEST_P(CreditTest, OnlyThePlatformsRecordOnTheFreshPageDecides) {
  const CreditCase& c = GetParam();
  Harness& harness = AnsweringSite();
  PageRecovery recovery(*harness.context);
  // The page before the reload claimed the target, with its own progress data.
  harness.browser->SetText(kLine, 1, "达标要求：90%  当前进度：100%");
  harness.context->study.Set(&StudyState::courseProgressJson, R"({"data":{}})");
  harness.browser->OnNavigate("videoPlayer?", [&c](FakeBrowser& page, const std::string&) {
    if (c.videoShows) ShowPlayingVideo(page);
    if (c.freshLines.empty()) return;
    page.SetTextSequence(kLine, 1, c.freshLines);
    page.SetOnTextRead(kLine, 1, [&c](FakeBrowser& fresh, int reads) {
      if (reads == c.dataAtRead)
        fresh.DeliverResponse(kProgressData, KitBody(u8R"({"data":{"pricticeScore":""}})"));
    });
  });
  harness.context->courseFinished = 1;
  VideoWatch watch(*harness.context, recovery, kVideoPage);
  EXPECT_EQ(watch.ConfirmCredit(), c.kept);
  EXPECT_EQ(harness.context->courseFinished, c.kept ? 1 : 0);
  std::vector<std::string> log{"正在刷新视频页面,确认平台已记录进度"};
  log.insert(log.end(), c.log.begin(), c.log.end());
  std::vector<std::string> seen = LogMessagesInOrder(harness.context->window);
  std::erase(seen, "获取.uuid u");
  EXPECT_EQ(seen, log);
  EXPECT_EQ(harness.browser->Navigations(), std::vector<std::string>(c.loads, kVideoPage));
}

const std::string kTemplate = "达标要求：--%  当前进度：--%";

std::vector<std::string> Repeated(const std::string& line, int times, const std::string& then) {
  std::vector<std::string> lines(times, line);
  lines.push_back(then);
  return lines;
}

INSTANTIATE_TEST_SUITE_P(
    FreshPages, CreditTest,
    ::testing::Values(
        CreditCase{"TargetAtOnce",
                   {"达标要求：90%  当前进度：95%"},
                   1,
                   true,
                   true,
                   {"平台已记录进度 95%"},
                   1},
        CreditCase{"TargetAfterTemplateWithoutData",
                   Repeated(kTemplate, 30, "达标要求：90%  当前进度：90%"),
                   0,
                   true,
                   true,
                   {"平台已记录进度 90%"},
                   1},
        CreditCase{"ShortOnceTheDataHasArrived",
                   Repeated(kTemplate, 8, "达标要求：90%  当前进度：40%"),
                   5,
                   true,
                   false,
                   {"平台记录的进度为 40%,未达标,继续观看"},
                   1},
        // A number shown before the page's data arrived is a placeholder, not a verdict.
        CreditCase{"PlaceholderBeforeTheData",
                   Repeated("达标要求：90%  当前进度：0%", 40, "达标要求：90%  当前进度：96%"),
                   40,
                   true,
                   true,
                   {"平台已记录进度 96%"},
                   1},
        CreditCase{"TwoPercentNeverCounts",
                   {"达标要求：0%  当前进度：2%"},
                   1,
                   true,
                   false,
                   {"平台记录的进度为 2%,未达标,继续观看"},
                   1},
        CreditCase{
            "NoDataWithinItsTime", {kTemplate}, 0, true, false, {"平台未返回学习进度,继续观看"}, 1},
        CreditCase{"FreshPageWithoutItsVideo",
                   {kTemplate},
                   1,
                   false,
                   false,
                   {"视频页面未能正常加载,5秒后重新加载页面", "正在重新加载页面"},
                   2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PageRecoveryTest, CreditCheckThatRanOutWaitsTwiceAsLongNextTime) {
  browser().OnNavigate("videoPlayer?", [](FakeBrowser& page, const std::string&) {
    ShowPlayingVideo(page);
    page.SetText(kLine, 1, kTemplate);
  });
  VideoWatch watch(context(), recovery_, kVideoPage);
  EXPECT_FALSE(watch.ConfirmCredit());
  EXPECT_EQ(TimeWaited(*harness_.clock), std::chrono::seconds(60));
  EXPECT_FALSE(watch.ConfirmCredit());
  EXPECT_EQ(TimeWaited(*harness_.clock), std::chrono::seconds(60 + 120));
  // Each minute of waiting says so.
  EXPECT_THAT(Log(), Contains("正在等待平台返回学习进度"));
}

TEST_F(PageRecoveryTest, SignInPageIsTheOneThatSentTheBrowserAwayToAPasswordField) {
  struct Case {
    std::string shown;
    bool passwordField;
    bool signIn;
  };
  const Case cases[] = {
      {kSignInPage, true, true},
      {std::string(kSite) + "#/login?redirect=video", true, true},
      // The asked page with a password field of its own, perhaps a hidden sign-in box.
      {kVideoPage + "&t=5", true, false},
      // Sent away, but to a page without a password field: an error page.
      {std::string(kSite) + "error/502", false, false},
      {"", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    browser().ClearPage();
    browser().SetCurrentAddress(c.shown);
    if (c.passwordField) browser().SetElements(kPassword, std::vector<FakeBrowser::Element>(1));
    EXPECT_EQ(TakePageLook(context(), kVideoPage, PageKind::kRecord).signIn, c.signIn);
  }
}

TEST_F(PageRecoveryTest, ExpiredSignInIsToldOnceThenTheCourseIsReopened) {
  const auto notices = RecordNotices(context());
  ShowSignInPage(browser());
  VideoWatch watch(context(), recovery_, kVideoPage);
  std::atomic<bool> done{false};
  std::thread round([&] {
    EXPECT_TRUE(watch.CheckRound());
    done = true;
  });
  ASSERT_TRUE(WaitUntil([&] { return !Log().empty(); }));
  // The waits go on quietly while the user signs in, however long it takes.
  ASSERT_TRUE(WaitUntil([&] { return harness_.clock->Waits().size() >= 100; }));
  EXPECT_THAT(Log(), ElementsAre("登录已过期,请在浏览器中重新登录,登录后将自动继续"));
  EXPECT_THAT(browser().Navigations(), IsEmpty());
  // The user, away from the window, learns it from the desktop too, once.
  EXPECT_THAT(notices->Texts(), ElementsAre("登录已过期,等待重新登录后继续学习"));
  EXPECT_FALSE(done);
  // The site's sign-in leads to its home page.
  browser().ClearPage();
  browser().SetCurrentAddress(std::string(kSite) + "usercenter/index");
  round.join();
  EXPECT_THAT(Log(), ElementsAre("登录已过期,请在浏览器中重新登录,登录后将自动继续",
                                 "已重新登录,继续学习当前课程"));
  EXPECT_THAT(browser().Navigations(), ElementsAre(kVideoPage));
  EXPECT_EQ(notices->Texts().size(), 1u);
}

TEST_F(PageRecoveryTest, ReloadDueWhileTheUserSignsInWaitsForTheSignInInstead) {
  // The session has expired by the end of the pause before the reload.
  ShowSignInPage(browser());
  std::thread user([&] {
    WaitUntil([&] { return harness_.clock->Waits().size() >= 60; });
    browser().ClearPage();
    browser().SetCurrentAddress(std::string(kSite) + "usercenter/index");
  });
  EXPECT_TRUE(recovery_.Reload(kVideoPage, "视频页面未能正常加载"));
  user.join();
  EXPECT_THAT(Log(), ElementsAre("视频页面未能正常加载,5秒后重新加载页面",
                                 "登录已过期,请在浏览器中重新登录,登录后将自动继续",
                                 "已重新登录,继续学习当前课程"));
  // Opened once, after the sign-in: the form was never wiped.
  EXPECT_THAT(browser().Navigations(), ElementsAre(kVideoPage));
}

// Every wait of a course meets an expired sign-in the same way: said once, waited out, its page
// reopened, and the wait goes on to its own end on the page opened after it.
struct SignInCase {
  const char* name;
  // Runs the wait; true when it ended as it does on a working page.
  std::function<bool(AppContext&, PageRecovery&)> wait;
  std::string reopened;  // the page the sign-in leads back to
};

class SignInTest : public ::testing::TestWithParam<SignInCase> {};

TEST_P(SignInTest, EveryWaitRidesOutASignInAndEndsOnThePageReopened) {
  const SignInCase& c = GetParam();
  Harness& harness = AnsweringSite();
  FakeBrowser& site = *harness.browser;
  std::atomic<bool> signedIn{false};
  site.OnNavigate("videoPlayer?", [&](FakeBrowser& page, const std::string&) {
    if (!signedIn) return ShowSignInPage(page);
    ShowPlayingVideo(page);
    page.SetText(kLine, 1, "达标要求：90%  当前进度：95%");
    page.DeliverResponse(kProgressData, KitBody(u8R"({"data":{"pricticeScore":"80"}})"));
  });
  site.OnNavigate("usercenter/practice?", [&](FakeBrowser& page, const std::string&) {
    if (!signedIn) return ShowSignInPage(page);
    std::vector<FakeBrowser::Element> labels(15);
    for (auto& label : labels) label.text = "A. option";
    page.SetElements("ul li label", labels);
    page.DeliverResponse(std::string(kSite) + "practice/queryCoursePractices?courseId=201",
                         KitBody(u8R"({"code":0,"data":[{"ans":"A"}]})"));
  });
  ShowSignInPage(site);
  std::thread user([&] {
    const auto told = [&] { return !LogMessagesInOrder(harness.context->window).empty(); };
    if (!WaitUntil(told)) return;
    const size_t waits = harness.clock->Waits().size();
    WaitUntil([&] { return harness.clock->Waits().size() >= waits + 20; });
    signedIn = true;
    site.ClearPage();
    site.SetCurrentAddress(std::string(kSite) + "usercenter/index");
  });
  PageRecovery recovery(*harness.context);
  EXPECT_TRUE(c.wait(*harness.context, recovery));
  user.join();
  std::vector<std::string> log = LogMessagesInOrder(harness.context->window);
  EXPECT_EQ(std::count(log.begin(), log.end(), "登录已过期,请在浏览器中重新登录,登录后将自动继续"),
            1);
  EXPECT_EQ(std::count(log.begin(), log.end(), "已重新登录,继续学习当前课程"), 1);
  ASSERT_FALSE(site.Navigations().empty());
  EXPECT_EQ(site.Navigations().back(), c.reopened);
}

INSTANTIATE_TEST_SUITE_P(
    Waits, SignInTest,
    ::testing::Values(SignInCase{"VideoRound",
                                 [](AppContext& context, PageRecovery& recovery) {
                                   VideoWatch watch(context, recovery, kVideoPage);
                                   return watch.CheckRound() && watch.GiveUpReason().empty();
                                 },
                                 kVideoPage},
                      SignInCase{"CreditCheck",
                                 [](AppContext& context, PageRecovery& recovery) {
                                   return VideoWatch(context, recovery, kVideoPage).ConfirmCredit();
                                 },
                                 kVideoPage},
                      SignInCase{"Questions",
                                 [](AppContext& context, PageRecovery& recovery) {
                                   return WaitForQuestions(context, recovery, kPracticePage) ==
                                          QuestionsWait::kShown;
                                 },
                                 kPracticePage},
                      SignInCase{"Answers",
                                 [](AppContext& context, PageRecovery& recovery) {
                                   return WaitForAnswers(context, recovery, kPracticePage) ==
                                          AnswersWait::kCaptured;
                                 },
                                 kPracticePage},
                      SignInCase{"Confirmation",
                                 [](AppContext& context, PageRecovery& recovery) {
                                   return ConfirmSubmission(context, recovery, kVideoPage, "") ==
                                          SubmissionRecord::kRecorded;
                                 },
                                 kVideoPage}),
    [](const auto& info) { return std::string(info.param.name); });

// A clock on which the user clicks stop during the third second waited.
class StopOnThirdWait final : public Clock {
 public:
  void Wait(std::chrono::milliseconds) override {
    if (++waits == 3) context->stopRequested = 1;
  }
  void PumpPendingInput() override {}
  AppContext* context = nullptr;
  int waits = 0;
};

TEST(PageRecoveryStopTest, StopEndsBackoffAndSignInWaitsWithinASecond) {
  auto clock = std::make_shared<StopOnThirdWait>();
  auto browser = std::make_shared<FakeBrowser>();
  AppContext context(Settings{}, "/tmp", clock);
  context.browser.Reset(browser);
  clock->context = &context;
  PageRecovery recovery(context);
  EXPECT_FALSE(recovery.Reload(kVideoPage, "视频页面未能正常加载"));
  EXPECT_THAT(browser->Navigations(), IsEmpty());
  EXPECT_EQ(clock->waits, 3);  // one-second steps, not the whole pause

  context.stopRequested = 0;
  clock->waits = 0;
  ShowSignInPage(*browser);
  const PageLook look = TakePageLook(context, kVideoPage, PageKind::kRecord);
  EXPECT_EQ(recovery.Interrupted(look, kVideoPage), PageRecovery::Interruption::kStopped);
  EXPECT_THAT(browser->Navigations(), IsEmpty());
  EXPECT_EQ(clock->waits, 3);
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

TEST_F(PageRecoveryTest, PracticeWhoseAnswersAreAnEmptyListIsRefusedAtOnce) {
  browser().OnNavigate("usercenter/practice?", [](FakeBrowser& page, const std::string&) {
    page.DeliverResponse(std::string(kSite) + "practice/queryCoursePractices?courseId=201",
                         KitBody(u8R"({"code":0,"data":[]})"));
  });
  NavigateToCoursePage(context(), kPracticePage);
  EXPECT_EQ(WaitForQuestions(context(), recovery_, kPracticePage), QuestionsWait::kRefused);
  EXPECT_THAT(Log(), Contains("练习没有题目,返回视频继续观看"));
  EXPECT_THAT(browser().Navigations(), ElementsAre(kPracticePage));
  EXPECT_LT(harness_.clock->Waits().size(), 4u);
}

}  // namespace
}  // namespace autostudy::test
