/*
 * Watches the playing page from worker threads, one tick at a time. A tick resumes a stopped
 * video, tests the progress line and hands further checks and dialogs to helper threads it does
 * not wait for, so helpers of successive ticks may overlap. A reached target is passed on through
 * FinishCourseOnPage, together with the page number taken before the line was read.
 */
#include "automation/playback_monitor.h"

#include <cstdint>
#include <functional>

#include "appcore/activity_log.h"
#include "appcore/app_context.h"
#include "appcore/course_page.h"
#include "appcore/page_selectors.h"
#include "appcore/waits.h"
#include "appcore/worker_thread.h"
#include "automation/progress_line.h"

namespace autostudy {
namespace {

using namespace selectors;

// page is the course page shown when the line was read. True when it set CourseFinished.
bool TestProgress(AppContext& context, std::uint64_t page, const std::string& progressText) {
  // Asked first: a line that reads no figure still tells whether the page left is gone.
  if (!ReadingIsFromPage(context, page, progressText, context.browser->Identity())) return false;
  const auto reading = ReadProgressLine(progressText);
  // 90 reached of 90 counts; 2 reached of 1 does not.
  if (!reading || !reading->ReachesTarget()) return false;
  const Finish finish = FinishCourseOnPage(context, page);
  // Said once per page, however many ticks see the target.
  if (finish == Finish::kFirst) AddLogLine(context, "本节课程已完成");
  // True for a repeated finish as well as the first; just a page already left gives false.
  return finish != Finish::kStalePage;
}

void ConfirmPrimaryMessageBox(browser::Browser& browser) {
  // The button is pressed by its label, since another box may use it for something else.
  if (browser.ElementText(kPrimaryButtonLabel) == "确认") browser.ClickElement(kPrimaryButton);
}

// A failed start is logged and the step dropped until a later tick. The routines hold context by
// reference, so it must outlive their threads.
void StartMonitorThread(AppContext& context, std::function<void()> routine) {
  if (!StartWorkerThread(std::move(routine))) AddLogLine(context, "无法启动监视线程");
}

}  // namespace

void OnMonitorTimer(AppContext& context) {
  // A tick still waiting for the page is not overtaken: this one is skipped.
  if (context.monitorTickRunning.exchange(true)) return;
  const bool started = StartWorkerThread([&context] {
    MonitorTick(context);
    context.monitorTickRunning = false;
  });
  if (!started) {
    // Without this, the flag would stay set and every later tick would be skipped.
    context.monitorTickRunning = false;
    AddLogLine(context, "无法启动监视线程");
  }
}

void MonitorTick(AppContext& context) {
  auto browser = context.browser.Get();
  if (PressPlayOncePerPause(context, "发现视频已停止,正在开启播放，如果右弹窗会自动点一下")) {
    StartMonitorThread(context, [&context] { ConfirmPlayDialog(context); });
  }
  // Taken before the text is read: the other way round, a line of the old page could be credited
  // to a new one.
  const std::uint64_t page = context.coursePage.Current();
  if (browser->ElementAttribute(kPlayButton, "aria-label", 1) == "Pause") {
    TestProgress(context, page, browser->ElementText(kProgressLine, 1));
  }
  ConfirmPrimaryMessageBox(*browser);
  // Tests again without asking for the "Pause" label, so a video that has stopped at its target is
  // noticed too.
  StartMonitorThread(context, [&context] { CheckCourseFinished(context); });
  StartMonitorThread(context, [&context] { DismissDialogs(context); });
}

void ConfirmPlayDialog(AppContext& context) {
  auto browser = context.browser.Get();
  if (browser->ElementText(kPlayDialogButtonLabel) == "确认")
    browser->ClickElement(kPlayDialogButton);
}

int CheckCourseFinished(AppContext& context) {
  if (!context.taskRunning || context.courseFinished) return 0;
  const std::uint64_t page = context.coursePage.Current();
  return TestProgress(context, page, context.browser->ElementText(kProgressLine, 1)) ? 1 : 0;
}

void DismissDialogs(AppContext& context) {
  auto browser = context.browser.Get();
  for (int i = 1; i <= kFooterButtonsLooked; ++i) {
    ConfirmPrimaryMessageBox(*browser);
    if (browser->ElementText(kFooterButtonLabel, i) == "我知道了") {
      browser->ClickElement(kFooterButton, i);
    }
    // The label is read afresh, as the click above may have changed the footer.
    if (browser->ElementText(kFooterButtonLabel, i) == "否")
      browser->ClickElement(kFooterButton, i);
    PumpPendingInput(context);
  }
}

}  // namespace autostudy
