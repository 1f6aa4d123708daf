#include "automation/playback_monitor.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "appcore/course_page.h"
#include "automation_test_support.h"

namespace autostudy::test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using Click = FakeBrowser::Click;

constexpr char kPlayButton[] = ".plyr__controls button";
constexpr char kProgressLine[] = ".video_dabiao";
constexpr char kResumeLine[] = "发现视频已停止,正在开启播放，如果右弹窗会自动点一下";
// Label texts are read from the span, but clicks are recorded on the button around it, so each
// kind of dialog needs a pair of selectors.
constexpr char kPrimaryLabel[] = ".el-message-box__btns button.el-button--primary span";
constexpr char kPrimaryButton[] = ".el-message-box__btns button.el-button--primary";
constexpr char kFooterLabel[] = ".dialog-footer button span";
constexpr char kFooterButton[] = ".dialog-footer button";

class MonitorTest : public ::testing::Test {
 protected:
  AppContext& context() { return *harness_.context; }
  FakeBrowser& browser() { return *harness_.browser; }
  std::vector<std::string> Log() { return LogMessagesInOrder(context().window); }

  Harness& harness_ = NewHarness();
};

struct ProgressCase {
  std::string line;
  bool finished;
};

// The reached value must be at least the target and also above 2: 90 of 90 passes and 89 fails,
// while against a target of 0, 2 fails and 3 passes. Values compare as numbers, so 100.0 meets
// 100.
TEST_F(MonitorTest, ProgressLineDecidesWhetherTheCourseIsFinished) {
  const std::vector<ProgressCase> cases = {
      {"达标要求：90%，已学习：95%", true},
      {"达标要求：90%，已学习：90%", true},
      {"达标要求：90%，已学习：89%", false},
      {"达标要求：0%，已学习：2%", false},
      {"达标要求：0%，已学习：3%", true},
      {"达标要求：100%，已学习：100.0%", true},
      {"已学习：95%", false},              // one match: the reached value reads 0
      {"达标要求:90%,已学习:95%", false},  // half-width colons match nothing
      // A placeholder shown until the page's data arrives decides nothing.
      {"达标要求：abc%，已学习：5%", false},
      {"达标要求：--%，已学习：--%", false},
      {"", false},
  };
  // Each case needs its own harness, since a finished course makes later checks return 0 and log
  // lines would pile up.
  for (const ProgressCase& c : cases) {
    SCOPED_TRACE(c.line);
    Harness& harness = NewHarness();
    harness.context->taskRunning = 1;
    harness.browser->SetText(kProgressLine, 1, c.line);
    EXPECT_EQ(CheckCourseFinished(*harness.context), c.finished ? 1 : 0);
    EXPECT_EQ(harness.context->courseFinished, c.finished ? 1 : 0);
    EXPECT_EQ(LogMessagesInOrder(harness.context->window),
              c.finished ? std::vector<std::string>{"本节课程已完成"} : std::vector<std::string>{});
  }
}

TEST_F(MonitorTest, CheckCourseFinishedActsOnlyForARunningUnfinishedCourse) {
  browser().SetText(kProgressLine, 1, "达标要求：90%，已学习：95%");
  EXPECT_EQ(CheckCourseFinished(context()), 0);  // no task
  EXPECT_EQ(context().courseFinished, 0);

  context().taskRunning = 1;
  context().courseFinished = 1;
  // The result reports a finish found by this very call, so it is 0 here although courseFinished
  // is 1.
  EXPECT_EQ(CheckCourseFinished(context()), 0);  // already finished
  EXPECT_TRUE(Log().empty());
}

// A player that offers to play beside its course video, standing still.
void ShowStillPlayer(FakeBrowser& browser) {
  browser.SetAttribute(kPlayButton, 1, "aria-label", "Play");
  browser.SetVideo(kPlayButton, 1, {.present = true, .hasSource = true, .paused = true});
}

struct PressCase {
  const char* name;
  std::function<void(FakeBrowser&)> change;  // applied to a still player
  bool pressed;
  bool courseFinished = false;
};

TEST(PlayPress, OnlyAStillUncoveredVideoWithoutADialogIsPressed) {
  const auto video = [](std::function<void(browser::VideoState&)> change) {
    return [change](FakeBrowser& browser) { browser.UpdateVideo(kPlayButton, 1, change); };
  };
  const std::vector<PressCase> cases = {
      {"still", [](FakeBrowser&) {}, true},
      {"label reads Pause",
       [](FakeBrowser& browser) { browser.SetAttribute(kPlayButton, 1, "aria-label", "Pause"); },
       false},
      {"no video", [](FakeBrowser& browser) { browser.SetVideo(kPlayButton, 1, {}); }, false},
      {"playing", video([](browser::VideoState& v) { v.paused = false; }), false},
      // Played again: a platform may count less than one playing-through.
      {"ended", video([](browser::VideoState& v) { v.ended = true; }), true},
      {"ended, course finished", video([](browser::VideoState& v) { v.ended = true; }), false,
       true},
      {"covered by an overlay", video([](browser::VideoState& v) { v.covered = true; }), false},
      {"message box open", [](FakeBrowser& browser) { browser.SetText(kPrimaryLabel, 1, "确认"); },
       false},
      {"reminder open", [](FakeBrowser& browser) { browser.SetText(kFooterLabel, 2, "我知道了"); },
       false},
  };
  for (const PressCase& c : cases) {
    SCOPED_TRACE(c.name);
    Harness& harness = NewHarness();
    ShowStillPlayer(*harness.browser);
    c.change(*harness.browser);
    harness.context->courseFinished = c.courseFinished;
    MonitorTick(*harness.context);
    EXPECT_EQ(harness.browser->ClickedIndexes(kPlayButton).size(), c.pressed ? 1u : 0u);
    EXPECT_EQ(LogMessagesInOrder(harness.context->window),
              c.pressed ? std::vector<std::string>{kResumeLine} : std::vector<std::string>{});
  }
}

TEST_F(MonitorTest, StillPlayerIsPressedOncePerPauseThePageMade) {
  ShowStillPlayer(browser());
  browser().SetText(kProgressLine, 1, "达标要求：90%，已学习：95%");
  for (int tick = 0; tick < 3; ++tick) MonitorTick(context());
  EXPECT_THAT(browser().ClickedIndexes(kPlayButton), ElementsAre(1));
  // A stopped player's progress line is not looked at by the tick.
  EXPECT_EQ(context().courseFinished, 0);

  // Seen playing, then paused by the page again: that pause has its press.
  browser().UpdateVideo(kPlayButton, 1, [](browser::VideoState& v) { v.paused = false; });
  MonitorTick(context());
  browser().UpdateVideo(kPlayButton, 1, [](browser::VideoState& v) { v.paused = true; });
  MonitorTick(context());
  MonitorTick(context());
  EXPECT_THAT(browser().ClickedIndexes(kPlayButton), ElementsAre(1, 1));
  EXPECT_EQ(Log(), std::vector<std::string>(2, kResumeLine));

  // A new page is a new pause.
  OpenCoursePage(context());
  MonitorTick(context());
  EXPECT_THAT(browser().ClickedIndexes(kPlayButton), ElementsAre(1, 1, 1));
  EXPECT_TRUE(context().coursePage.PlayPressed());
}

TEST_F(MonitorTest, PageThatPausesAgainAtOnceBehindItsDialogIsLeftAlone) {
  // Every press starts playback for a moment; the page's guard pauses it again while its
  // prompt is open.
  ShowStillPlayer(browser());
  browser().SetOnClick(kPlayButton, 1, [](FakeBrowser& page) {
    page.UpdateVideo(kPlayButton, 1, [](browser::VideoState& v) { v.paused = false; });
    page.SetText(kFooterLabel, 1, "继续学习");
    page.SetText(kFooterLabel, 2, "我知道了");
    page.UpdateVideo(kPlayButton, 1, [](browser::VideoState& v) { v.paused = true; });
  });
  for (int tick = 0; tick < 20; ++tick) MonitorTick(context());
  EXPECT_THAT(browser().ClickedIndexes(kPlayButton), ElementsAre(1));
}

TEST_F(MonitorTest, PlayingVideoAtItsTargetIsFinishedEvenWithoutATaskAndSaysSoOncePerPage) {
  browser().SetAttribute(kPlayButton, 1, "aria-label", "Pause");
  browser().SetText(kProgressLine, 1, "达标要求：90%，已学习：95%");
  MonitorTick(context());
  context().taskRunning = 1;
  context().courseFinished = 0;  // as a credit check the platform refused leaves it
  for (int tick = 0; tick < 3; ++tick) {
    MonitorTick(context());
    CheckCourseFinished(context());
  }
  EXPECT_EQ(context().courseFinished, 1);
  EXPECT_THAT(Log(), ElementsAre("本节课程已完成"));
  EXPECT_THAT(browser().ClickedIndexes(kPlayButton), ElementsAre());
}

// A single-page site keeps its document across a route change, and the old route's page stays
// on screen a while: its line belongs to the course left behind, however its document changes.
struct RouteCase {
  const char* name;
  std::string addressLeft;
  // What the route shows after the new course's data arrived, one tick each.
  std::vector<std::string> lines;
  bool finished;
};

TEST(RouteChangeTest, OnlyALineKnownToBeTheNewRoutesFinishesTheCourse) {
  const std::string done = "达标要求：90%，已学习：100%";
  const std::string newCourse = std::string(kSite) + "#/videoPlayer?cId=2";
  const std::string courseLeft = std::string(kSite) + "#/videoPlayer?cId=1";
  const std::vector<RouteCase> cases = {
      {"the route left lingers, its player's time running",
       courseLeft,
       {done, done, done, done},
       false},
      {"the new course shows its own line", courseLeft, {done, "达标要求：90%，已学习：95%"}, true},
      {"the new course at 100% too, once its route showed",
       courseLeft,
       {done, "达标要求：--%，已学习：--%", done},
       true},
      {"the same course reloaded shows its own line", newCourse, {done}, true},
  };
  for (const RouteCase& c : cases) {
    SCOPED_TRACE(c.name);
    Harness& harness = NewHarness();
    FakeBrowser& page = *harness.browser;
    AppContext& context = *harness.context;
    page.SetRouteNavigation(true);
    page.SetCurrentAddress(c.addressLeft);
    page.SetAttribute(kPlayButton, 1, "aria-label", "Pause");
    page.SetText(kProgressLine, 1, done);
    NavigateToCoursePage(context, newCourse);
    MonitorTick(context);
    page.DeliverResponse("http://api.test/video/getUserCoursePercent?cId=2&uuid=u2",
                         KitBody(u8R"({"data":{}})"));
    for (size_t tick = 0; tick < c.lines.size(); ++tick) {
      // Every tick the document changes, after the data arrived too.
      page.SetText(".plyr__time--current", 1, "00:0" + std::to_string(tick));
      page.SetText(kProgressLine, 1, c.lines[tick]);
      MonitorTick(context);
      if (tick + 1 < c.lines.size()) EXPECT_EQ(context.courseFinished, 0) << "tick " << tick;
    }
    EXPECT_EQ(context.courseFinished, c.finished ? 1 : 0);
  }
}

TEST_F(MonitorTest, NewDocumentsLineCountsAtOnce) {
  browser().OnNavigate("videoPlayer", [](FakeBrowser& page, const std::string&) {
    page.SetAttribute(kPlayButton, 1, "aria-label", "Pause");
    page.SetText(kProgressLine, 1, "达标要求：90%，已学习：100%");
  });
  NavigateToCoursePage(context(), std::string(kSite) + "videoPlayer?cId=2");
  MonitorTick(context());
  EXPECT_EQ(context().courseFinished, 1);
}

TEST_F(MonitorTest, TimerRunsTheTickOnAWorkerAndSkipsWhileOneRuns) {
  ShowStillPlayer(browser());
  context().monitorTickRunning = true;  // the previous tick still waits for the page
  OnMonitorTimer(context());
  EXPECT_THAT(browser().ClickedIndexes(kPlayButton), ElementsAre());

  context().monitorTickRunning = false;
  OnMonitorTimer(context());
  ASSERT_TRUE(WaitUntil([this] { return !context().monitorTickRunning; }));
  EXPECT_THAT(browser().ClickedIndexes(kPlayButton), ElementsAre(1));
}

TEST_F(MonitorTest, ResumingConfirmsTheFollowingMessageBox) {
  ShowStillPlayer(browser());
  browser().SetOnClick(kPlayButton, 1, [](FakeBrowser& page) {
    page.SetText(".el-message-box__wrapper .el-message-box__btns button span", 1, "确认");
  });
  MonitorTick(context());
  EXPECT_TRUE(WaitUntil(
      [this] { return !browser().ClickedIndexes(".el-message-box__btns button").empty(); }));
}

// No play button label is set, so this confirmation does not depend on resuming a stopped player.
TEST_F(MonitorTest, TickConfirmsAPrimaryMessageBox) {
  browser().SetText(kPrimaryLabel, 1, "确认");
  MonitorTick(context());
  EXPECT_THAT(browser().Clicks(), Contains(Click{kPrimaryButton, 1}));
}

// The box is present but reads 取消, so it is the text that decides, not the box being there.
TEST(ConfirmPlayDialog, LeavesOtherButtonsAlone) {
  Harness& harness = NewHarness();
  harness.browser->SetText(".el-message-box__wrapper .el-message-box__btns button span", 1, "取消");
  ConfirmPlayDialog(*harness.context);
  EXPECT_THAT(harness.browser->Clicks(), ElementsAre());
}

// The label at position i goes to footer button i + 1, an empty primaryLabel means no primary
// button text is set, and clicks are listed in the order expected.
struct DialogCase {
  const char* name;
  std::vector<std::string> footerLabels;
  std::string primaryLabel;
  std::vector<Click> clicks;
};

// Labels must match exactly: "否 " with a trailing space and the shortened 我知道 are left alone, as
// is a primary 确定.
TEST(DismissDialogs, PressesTheKnownButtonsOfTheFirstFive) {
  const std::vector<DialogCase> cases = {
      {"second button reads 我知道了", {"取消", "我知道了"}, "", {{kFooterButton, 2}}},
      {"first button reads 否", {"否", "是"}, "", {{kFooterButton, 1}}},
      {"only the first five footer buttons",
       std::vector<std::string>(6, "我知道了"),
       "",
       {{kFooterButton, 1},
        {kFooterButton, 2},
        {kFooterButton, 3},
        {kFooterButton, 4},
        {kFooterButton, 5}}},
      {"a primary 确认 is pressed in every round",
       {},
       "确认",
       std::vector<Click>(5, Click{kPrimaryButton, 1})},
      {"unknown texts", {"我知道", "否 ", "Ok"}, "确定", {}},
  };
  for (const DialogCase& c : cases) {
    SCOPED_TRACE(c.name);
    Harness& harness = NewHarness();
    for (size_t i = 0; i < c.footerLabels.size(); ++i) {
      harness.browser->SetText(kFooterLabel, static_cast<int>(i) + 1, c.footerLabels[i]);
    }
    if (!c.primaryLabel.empty()) harness.browser->SetText(kPrimaryLabel, 1, c.primaryLabel);
    DismissDialogs(*harness.context);
    EXPECT_EQ(harness.browser->Clicks(), c.clicks);
  }
}

TEST(DismissDialogs, ReadsTheButtonAgainAfterPressingIt) {
  // Pressing 我知道了 turns the button into a 否 question, which is answered in the same round.
  Harness& harness = NewHarness();
  // Successive reads return successive values: 我知道了 brings the first click, the fresh read of 否
  // the second. Reading the label only once would give a single click.
  harness.browser->SetTextSequence(kFooterLabel, 1, {"我知道了", "否", "确认"});
  DismissDialogs(*harness.context);
  EXPECT_THAT(harness.browser->Clicks(),
              ElementsAre(Click{kFooterButton, 1}, Click{kFooterButton, 1}));
}

}  // namespace
}  // namespace autostudy::test
