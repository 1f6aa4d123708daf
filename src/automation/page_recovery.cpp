#include "automation/page_recovery.h"

#include "appcore/activity_log.h"
#include "appcore/app_context.h"
#include "appcore/course_page.h"
#include "appcore/page_selectors.h"
#include "appcore/user_notification.h"
#include "appcore/waits.h"
#include "automation/progress_line.h"
#include "weblib/text.h"

namespace autostudy {
namespace {

using std::chrono::seconds;

// The site sends a browser whose sign-in has expired to its sign-in page.
constexpr char kSignInAddress[] = "/login";
// A video page whose progress line has not shown for this long failed to load.
constexpr seconds kLineLimit{20};
// No rise in the reached percentage for this long: the video does not advance.
constexpr seconds kAdvanceLimit{60};

std::string Seconds(seconds duration) {
  return std::to_string(duration.count());
}

}  // namespace

seconds RetryPacing::Next() {
  static constexpr seconds kSteps[] = {seconds(5), seconds(10), seconds(20), seconds(60)};
  const int step = std::min<int>(failures_, std::size(kSteps) - 1);
  ++failures_;
  return kSteps[step];
}

bool PageRecovery::Pause(seconds duration) {
  for (seconds waited{0}; waited < duration; waited += seconds(1)) {
    if (context_.stopRequested) return false;
    WaitPumping(context_, 1, TimeUnit::kSeconds);
  }
  return !context_.stopRequested;
}

bool PageRecovery::Reload(const std::string& address, const std::string& reason) {
  const seconds delay = pacing_.Next();
  AddLogLine(context_, reason + "," + Seconds(delay) + "秒后重新加载页面");
  if (!Pause(delay)) return false;
  // A line of its own keeps the longest pause between two lines at a minute.
  AddLogLine(context_, "正在重新加载页面");
  NavigateToCoursePage(context_, address);
  return true;
}

bool PageRecovery::OnSignInPage() {
  return weblib::FindText(context_.browser->CurrentAddress(), kSignInAddress) != -1;
}

bool PageRecovery::WaitOutSignIn(const std::string& address) {
  if (!OnSignInPage()) return true;
  AddLogLine(context_, "登录已过期,请在浏览器中重新登录,登录后将自动继续");
  NotifyUser(context_, "登录已过期,等待重新登录后继续学习");
  while (OnSignInPage()) {
    if (!Pause(VideoWatch::kRound)) return false;
  }
  AddLogLine(context_, "已重新登录,继续学习当前课程");
  NavigateToCoursePage(context_, address);
  return true;
}

void VideoWatch::StartOver() {
  withoutLine_ = withoutAdvance_ = seconds(0);
  bestReached_ = -1;
}

bool VideoWatch::ReloadPage(const std::string& reason) {
  StartOver();
  return recovery_.Reload(address_, reason);
}

bool VideoWatch::CheckRound() {
  if (recovery_.OnSignInPage()) {
    StartOver();
    return recovery_.WaitOutSignIn(address_);
  }
  if (const int error = context_.coursePage.VideoError()) {
    return ReloadPage("视频播放出错(错误代码 " + std::to_string(error) + ")");
  }
  const auto reading = ReadProgressLine(context_.browser->ElementText(selectors::kProgressLine, 1));
  if (!reading) {
    withoutLine_ += kRound;
    return withoutLine_ < kLineLimit || ReloadPage("视频页面未能正常加载");
  }
  withoutLine_ = seconds(0);
  recovery_.PageWorks();
  if (reading->reached > bestReached_) {
    bestReached_ = reading->reached;
    withoutAdvance_ = seconds(0);
    return true;
  }
  withoutAdvance_ += kRound;
  return withoutAdvance_ < kAdvanceLimit ||
         ReloadPage("视频已" + Seconds(kAdvanceLimit) + "秒没有进展");
}

bool VideoWatch::ConfirmCredit() {
  AddLogLine(context_, "正在刷新视频页面,确认平台已记录进度");
  NavigateToCoursePage(context_, address_);
  const std::uint64_t freshPage = context_.coursePage.Current();
  StartOver();
  for (seconds waited{0}; waited < kLineLimit; waited += seconds(1)) {
    if (!recovery_.Pause(seconds(1))) return false;
    if (recovery_.OnSignInPage()) {
      if (!recovery_.WaitOutSignIn(address_)) return false;
      waited = seconds(0);
      continue;
    }
    const auto reading =
        ReadProgressLine(context_.browser->ElementText(selectors::kProgressLine, 1));
    if (!reading) continue;
    if (reading->ReachesTarget()) {
      AddLogLine(context_, "平台已记录进度 " + std::to_string(reading->reached) + "%");
      FinishCourseOnPage(context_, freshPage);
      return true;
    }
    AddLogLine(context_,
               "平台记录的进度为 " + std::to_string(reading->reached) + "%,未达标,继续观看");
    context_.courseFinished = 0;
    return false;
  }
  // The fresh page is broken: it is reloaded at once, with the backoff, and watched again.
  context_.courseFinished = 0;
  ReloadPage("视频页面未能正常加载");
  return false;
}

QuestionsWait WaitForQuestions(AppContext& context, PageRecovery& recovery,
                               const std::string& address) {
  static constexpr std::chrono::milliseconds kPollPause{250};
  static constexpr std::chrono::milliseconds kQuestionsLimit{30000};
  auto browser = context.browser.Get();
  int reloads = 0;
  std::chrono::milliseconds waited{0};
  while (browser->CountElements(selectors::kOptionLabels) <= 4) {
    if (context.stopRequested) return QuestionsWait::kStopped;
    if (recovery.OnSignInPage()) {
      if (!recovery.WaitOutSignIn(address)) return QuestionsWait::kStopped;
      waited = std::chrono::milliseconds(0);
      continue;
    }
    if (waited >= kQuestionsLimit) {
      // One reload; a practice that still shows no questions is refused by the platform.
      if (++reloads > 1) {
        AddLogLine(context, "练习题未能加载,返回视频继续观看");
        return QuestionsWait::kRefused;
      }
      if (!recovery.Reload(address, "练习题未能加载")) return QuestionsWait::kStopped;
      waited = std::chrono::milliseconds(0);
      continue;
    }
    WaitPumping(context, kPollPause.count(), TimeUnit::kMilliseconds);
    waited += kPollPause;
  }
  recovery.PageWorks();
  return QuestionsWait::kShown;
}

}  // namespace autostudy
