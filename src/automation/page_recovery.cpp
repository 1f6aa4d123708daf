/*
 * Keeps a course going while its pages fail to load, stand still or lose the sign-in. A wait here
 * takes one PageLook per round and hands it to Interrupted before judging anything else from it,
 * so a stop or an expired sign-in comes first. VideoWatch adds the rounds up in counters that end
 * in a reload or a give-up reason, while the practice and submission waits return a verdict to
 * their caller. Reloads go through PageRecovery, whose pause grows until PageWorks resets it.
 * Captured records are emptied before a page is reopened for them, so that an old record cannot
 * pass for a fresh one.
 */
#include "automation/page_recovery.h"

#include <algorithm>

#include "appcore/activity_log.h"
#include "appcore/app_context.h"
#include "appcore/course_page.h"
#include "appcore/page_selectors.h"
#include "appcore/user_notification.h"
#include "appcore/waits.h"
#include "automation/progress_line.h"
#include "automation/wait_rounds.h"
#include "weblib/json_document.h"

namespace autostudy {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using namespace limits;

std::string Seconds(seconds duration) {
  return std::to_string(duration.count());
}

}  // namespace

// The count goes on rising while the index stops at the last entry: four calls in a row give 5,
// 10, 20 and 60 seconds, and a fifth, with failures_ at 4, gives 60 again.
seconds RetryPacing::Next() {
  const size_t step = std::min<size_t>(failures_, kReloadPauses.size() - 1);
  ++failures_;
  return kReloadPauses[step];
}

// A pause of 2500 ms is waited as 1000, 1000 and 500. A duration of zero skips the loop and just
// reports whether a stop was requested.
bool PageRecovery::Pause(milliseconds duration) {
  // In steps of at most a second, so that a stop ends the pause within one.
  for (milliseconds left = duration; left > milliseconds(0);) {
    if (context_.stopRequested) return false;
    const milliseconds step = std::min<milliseconds>(left, seconds(1));
    WaitPumping(context_, step.count(), TimeUnit::kMilliseconds);
    left -= step;
  }
  // The stop may have come during the last step, after the check at the top of the loop.
  return !context_.stopRequested;
}

bool PageRecovery::Reload(const std::string& address, const std::string& reason) {
  // The pause grows here even if a stop or a sign-in then keeps this call from reloading.
  const seconds delay = NextPause();
  AddLogLine(context_, reason + "," + Seconds(delay) + "秒后重新加载页面");
  if (!Pause(delay)) return false;
  // A reload would wipe a sign-in form the user may be filling in.
  switch (Interrupted(TakePageLook(context_, address, PageKind::kRecord), address)) {
    case Interruption::kStopped:
      return false;
    // Waiting out the sign-in has already reopened address, so navigating again would load it
    // twice.
    case Interruption::kSignedIn:
      return true;
    case Interruption::kNone:
      break;
  }
  // A line of its own keeps the longest pause between two lines at a minute.
  AddLogLine(context_, "正在重新加载页面");
  NavigateToCoursePage(context_, address);
  return true;
}

PageRecovery::Interruption PageRecovery::Interrupted(const PageLook& look,
                                                     const std::string& address,
                                                     const std::function<void()>& restart) {
  // Asked before the sign-in, so that a stopped task neither logs nor notifies about it.
  if (context_.stopRequested) return Interruption::kStopped;
  if (!look.signIn) return Interruption::kNone;
  // Runs before address is reopened: a restart that empties a record would otherwise wipe the one
  // the reopened page brings.
  if (restart) restart();
  return WaitOutSignIn(address) ? Interruption::kSignedIn : Interruption::kStopped;
}

// Has no time limit: it ends when the sign-in page is gone or a stop is requested.
bool PageRecovery::WaitOutSignIn(const std::string& address) {
  AddLogLine(context_, "登录已过期,请在浏览器中重新登录,登录后将自动继续");
  NotifyUser(context_, "登录已过期,等待重新登录后继续学习");
  // The user's sign-in passes through moments without the form while its pages load: only a
  // second look a round later that still finds no sign-in page means they are through.
  for (int looksAway = 0; looksAway < 2;) {
    if (!Pause(kRound)) return false;
    // One look at the sign-in page sets the count back: away, sign-in, away, away counts 1, 0, 1,
    // 2. With a round before each look, the wait lasts at least 10 seconds.
    looksAway = TakePageLook(context_, address, PageKind::kRecord).signIn ? 0 : looksAway + 1;
  }
  AddLogLine(context_, "已重新登录,继续学习当前课程");
  NavigateToCoursePage(context_, address);
  return true;
}

// Clears what was learnt of one page load. The patience limits, the reload and refusal counts and
// the give-up reason are left alone, because they add up over the whole course.
void VideoWatch::StartOver() {
  withoutData_ = withoutVideo_ = standstill_ = withoutRecord_ = sincePlayedThrough_ =
      awaitingPerson_ = seconds(0);
  // -1 marks that no look has seen the video yet; CheckVideo then takes the next look as the
  // first.
  lastPosition_ = -1;
  playedThrough_ = seenPlaying_ = false;
  // Below any real percentage, so that even a first reading of 0 counts as a rise.
  bestReached_ = -1;
  // ReloadPage and ConfirmCredit start over before they open the page, so that its own responses
  // count as answers.
  responsesAtOpening_ = context_.siteResponses;
}

// An unchanged count is read as a site that is down. That decides whether a failed load counts
// against the course and whether the patience for the video grows.
bool VideoWatch::SiteAnsweredSinceOpening(const PageLook& look) const {
  return look.siteResponses != responsesAtOpening_;
}

// True also when the course is given up without a reload, so the caller has to ask GiveUpReason as
// well. With a limit of 6, five answered failures are reloaded and the sixth gives up, reporting 5
// reloads.
bool VideoWatch::ReloadPage(const PageLook& look, const std::string& reason) {
  // Must be settled before StartOver, which moves the response mark up to the present count. A
  // site that is down also leaves failedReloads_ as it is.
  const bool siteDown = !SiteAnsweredSinceOpening(look);
  if (!siteDown && ++failedReloads_ >= kCourseReloadLimit) {
    giveUpReason_ = reason + ",已重新加载" + std::to_string(failedReloads_ - 1) + "次";
    return true;
  }
  StartOver();
  return recovery_.Reload(address_, siteDown ? "网站没有响应" : reason);
}

// An empty result means neither playing nor broken: the round is just waited through. The checks
// go from a missing video to a player error to its position, since a position means nothing
// without a working video.
VideoWatch::VideoCheck VideoWatch::CheckVideo(const PageLook& look, seconds elapsed) {
  const browser::VideoState& video = look.video;
  // A video the page has given nothing to play has not shown yet; while the page's own data
  // has not arrived either (and the site answers), the page is still loading.
  if (!video.present || !video.hasSource) {
    // With rounds of 5 seconds, the 120-second limit is reached on the 24th such look.
    if (SiteAnsweredSinceOpening(look) && !look.progressDataArrived) {
      withoutData_ += elapsed;
      if (withoutData_ < kProgressDataLimit) return {};
      return {.fault = "视频页面未能正常加载"};
    }
    withoutVideo_ += elapsed;
    // The limit starts at 20 seconds, four rounds, and goes to 40, 80 and 160 as answered loads
    // keep failing.
    if (withoutVideo_ < videoShowsLimit_) return {};
    // Only a site that answers is slow; one that answers nothing is down.
    if (SiteAnsweredSinceOpening(look))
      videoShowsLimit_ = std::min(videoShowsLimit_ * 2, kVideoShowsLimitMax);
    return {.fault = "视频页面未能正常加载"};
  }
  // Measures an unbroken absence, so a video that shows clears it; withoutData_ adds up until
  // StartOver.
  withoutVideo_ = seconds(0);
  if (video.error != 0)
    return {.fault = "视频播放出错(错误代码 " + std::to_string(video.error) + ")"};
  const bool firstLook = lastPosition_ < 0;
  // Any change of position counts, backwards too: a position of 12 after 580 is both movement and
  // a play-through.
  const bool moved = !firstLook && video.position != lastPosition_;
  // A video that starts again from an earlier point has played through as well.
  if (video.ended || (moved && video.position < lastPosition_)) playedThrough_ = true;
  lastPosition_ = video.position;
  // A video at its end no longer moves but still counts as playing; otherwise it would be reloaded
  // as stuck while the platform's record is awaited.
  if (moved || video.ended) {
    if (awaitingPerson_ > seconds(0)) AddLogLine(context_, "视频已恢复播放,继续学习");
    awaitingPerson_ = standstill_ = seconds(0);
    seenPlaying_ = true;
    // The next failure pauses 5 seconds again, but failedReloads_ stays, so a page that plays and
    // fails in turn still reaches the course's limit.
    recovery_.PageWorks();
    return {.plays = true};
  }
  // Standing still takes two looks: the first one only learns where the video is.
  if (firstLook) return {};
  // Asked before the standstill is counted, because a reload would throw away what the user is
  // doing on the page.
  if (AwaitPerson(look, elapsed)) return {};
  // A press the video did not answer within a round never reached the player.
  AllowPlayPressAgain(context_);
  standstill_ += elapsed;
  if (standstill_ < kStandstillLimit) return {};
  return {.fault = "视频已" + Seconds(kStandstillLimit) + "秒没有进展"};
}

bool VideoWatch::AwaitPerson(const PageLook& look, seconds elapsed) {
  // Only a video meant to play counts: pressed once, or seen playing on this page.
  const bool meantToPlay = seenPlaying_ || context_.coursePage.PlayPressed();
  // Leaves awaitingPerson_ untouched: if the overlay goes and returns without the video moving,
  // the same wait continues and is not announced again.
  if (!look.video.paused || !look.video.covered || look.knownDialog || !meantToPlay) return false;
  const std::string line = "页面需要人工操作,请在浏览器中完成后将自动继续";
  if (awaitingPerson_ == seconds(0)) {
    AddLogLine(context_, line);
    NotifyUser(context_, line);
  }
  awaitingPerson_ += elapsed;
  // Once the overlay is gone, the video gets the full standstill time before it counts as stuck.
  standstill_ = seconds(0);
  if (awaitingPerson_ >= kPersonLimit) {
    giveUpReason_ = "页面等待人工操作" + std::to_string(kPersonLimit.count() / 60) + "分钟仍未完成";
  } else if (IsMultiple(awaitingPerson_, kPersonReminderEvery)) {
    AddLogLine(context_, "仍在等待页面上的人工操作,已等待" +
                             std::to_string(awaitingPerson_.count() / 60) + "分钟");
  }
  // True even when the wait has just run out, so that CheckVideo reports no fault and the page is
  // not reloaded on giving up.
  return true;
}

// Called for rounds in which the video plays, so neither clock advances while it is missing or
// still.
void VideoWatch::FollowRecord(const PageLook& look, seconds elapsed) {
  const auto& reading = look.reading;
  if (reading && reading->reached > bestReached_) {
    bestReached_ = reading->reached;
    withoutRecord_ = sincePlayedThrough_ = seconds(0);
    // After a rise, the video has to play through again, or still be at its end on a later look,
    // before the give-up clock runs.
    playedThrough_ = false;
    return;
  }
  withoutRecord_ += elapsed;
  // Some platforms record only once the whole video was seen: the give-up clock starts there.
  if (playedThrough_) sincePlayedThrough_ += elapsed;
  if (sincePlayedThrough_ >= kNoRecordLimit) {
    giveUpReason_ =
        "视频播放完毕" + std::to_string(kNoRecordLimit.count() / 60) + "分钟后平台仍未记录进度";
  } else if (IsMultiple(withoutRecord_, kRecordNoticeEvery)) {
    AddLogLine(context_, "视频正在播放,等待平台记录进度");
  }
}

// Each call adds a fixed kRound to the counters without measuring time, so it has to be called
// about once per kRound. True does not mean the course goes on: GiveUpReason may have been set.
bool VideoWatch::CheckRound() {
  const PageLook look = TakePageLook(context_, address_, PageKind::kVideo);
  switch (recovery_.Interrupted(look, address_, [this] { StartOver(); })) {
    case PageRecovery::Interruption::kStopped:
      return false;
    case PageRecovery::Interruption::kSignedIn:
      // The look was taken before the page was reopened, so nothing more is judged from it.
      return true;
    case PageRecovery::Interruption::kNone:
      break;
  }
  const VideoCheck video = CheckVideo(look, kRound);
  if (!video.fault.empty()) return ReloadPage(look, video.fault);
  if (video.plays) FollowRecord(look, kRound);
  return true;
}

bool VideoWatch::ConfirmCredit() {
  AddLogLine(context_, "正在刷新视频页面,确认平台已记录进度");
  // Emptied first: the fresh page's own progress data tells when its record has arrived.
  context_.study.Set(&StudyState::courseProgressJson, {});
  StartOver();
  NavigateToCoursePage(context_, address_);
  const bool kept = AwaitFreshRecord();
  // While this is set, CheckCourseFinished returns at once; clearing it lets the monitor test the
  // progress again.
  if (!kept) context_.courseFinished = 0;
  return kept;
}

bool VideoWatch::AwaitFreshRecord() {
  using Verdict = CreditStep::Verdict;
  // The finish is credited to this page number, which has to follow every reopening.
  std::uint64_t freshPage = context_.coursePage.Current();
  CreditRound round{.limit = creditLimit_};
  for (;;) {
    if (!recovery_.Pause(kLookEvery)) return false;
    const PageLook look = TakePageLook(context_, address_, PageKind::kVideo);
    const auto restart = [this] {
      context_.study.Set(&StudyState::courseProgressJson, {});
      StartOver();
    };
    switch (recovery_.Interrupted(look, address_, restart)) {
      case PageRecovery::Interruption::kStopped:
        return false;
      case PageRecovery::Interruption::kSignedIn:
        // The course page opened after the sign-in is the fresh page now.
        freshPage = context_.coursePage.Current();
        round = {.limit = creditLimit_};
        continue;
      case PageRecovery::Interruption::kNone:
        break;
    }
    const CreditStep step = DecideCredit(look, round);
    const std::string reached = look.reading ? std::to_string(look.reading->reached) : "";
    if (step.verdict == Verdict::kKept) {
      AddLogLine(context_, "平台已记录进度 " + reached + "%");
      // If the browser has left that page meanwhile, the credit is not accepted although the
      // figure was reached.
      return FinishCourseOnPage(context_, freshPage) != Finish::kStalePage;
    }
    if (step.verdict == Verdict::kShort) {
      AddLogLine(context_, "平台记录的进度为 " + reached + "%,未达标,继续观看");
      // The first three refusals go back to watching; the fourth sets the give-up reason as well.
      if (++creditRefusals_ >= kCreditRefusalLimit)
        giveUpReason_ = "平台" + std::to_string(creditRefusals_) + "次未记录达标的进度";
      return false;
    }
    if (step.videoDue) {
      // CheckVideo adds a whole 5-second round, while looks come every 250 ms. Run on every look,
      // it would count time twenty times too fast.
      const VideoCheck video = CheckVideo(look, kRound);
      if (!video.fault.empty()) {
        ReloadPage(look, video.fault);
        return false;
      }
    }
    if (step.verdict == Verdict::kRanOut) {
      // Successive checks that run out wait 60, 120, 240, 480 and then 600 seconds, where the
      // doubled 960 is capped.
      creditLimit_ = std::min(creditLimit_ * 2, kCreditLimitMax);
      AddLogLine(context_, "平台未返回学习进度,继续观看");
      return false;
    }
    if (step.notice) AddLogLine(context_, "正在等待平台返回学习进度");
  }
}

QuestionsWait WaitForQuestions(AppContext& context, PageRecovery& recovery,
                               const std::string& address) {
  QuestionsRound round;
  for (;;) {
    const PageLook look = TakePageLook(context, address, PageKind::kPractice);
    switch (recovery.Interrupted(look, address)) {
      case PageRecovery::Interruption::kStopped:
        return QuestionsWait::kStopped;
      case PageRecovery::Interruption::kSignedIn:
        // Just the waited time begins anew; whatever else round holds is kept across the sign-in.
        round.waited = std::chrono::milliseconds(0);
        continue;
      case PageRecovery::Interruption::kNone:
        break;
    }
    switch (DecideQuestions(look, round)) {
      case QuestionsStep::kShown:
        recovery.PageWorks();
        return QuestionsWait::kShown;
      case QuestionsStep::kEmpty:
        AddLogLine(context, "练习没有题目,返回视频继续观看");
        return QuestionsWait::kRefused;
      case QuestionsStep::kNotLoaded:
        AddLogLine(context, "练习题未能加载,返回视频继续观看");
        return QuestionsWait::kRefused;
      case QuestionsStep::kReload:
        if (!recovery.Reload(address, "练习题未能加载")) return QuestionsWait::kStopped;
        break;
      case QuestionsStep::kPoll:
        // A stop during this wait is noticed by Interrupted on the next look.
        WaitPumping(context, kLookEvery.count(), TimeUnit::kMilliseconds);
        break;
    }
  }
}

AnswersWait WaitForAnswers(AppContext& context, PageRecovery& recovery,
                           const std::string& address) {
  for (int load = 1;;) {
    // A sign-in meanwhile reopens the practice, which is no load of its own.
    bool reopened = false;
    // At one look every 250 ms, the 15 seconds allow about 60 looks per load.
    for (milliseconds waited{0}; waited < kAnswersLimit && !reopened; waited += kLookEvery) {
      const PageLook look = TakePageLook(context, address, PageKind::kRecord);
      switch (recovery.Interrupted(look, address)) {
        case PageRecovery::Interruption::kStopped:
          return AnswersWait::kStopped;
        case PageRecovery::Interruption::kSignedIn:
          reopened = true;
          continue;
        case PageRecovery::Interruption::kNone:
          break;
      }
      if (AnswersCaptured(look)) return AnswersWait::kCaptured;
      if (!recovery.Pause(kLookEvery)) return AnswersWait::kStopped;
    }
    if (!reopened) {
      // load starts at 1: the first timeout makes it 2 and reloads, the second makes it 3 and
      // gives up.
      if (++load > 2) {
        AddLogLine(context, "练习答案未能获取,不提交");
        return AnswersWait::kMissing;
      }
      context.study.Set(&StudyState::answersJson, {});
      if (!recovery.Reload(address, "练习答案未能获取")) return AnswersWait::kStopped;
    }
    // Reached after a reload and after a sign-in alike, since both leave a newly opened page whose
    // questions must show again.
    switch (WaitForQuestions(context, recovery, address)) {
      case QuestionsWait::kShown:
        break;
      case QuestionsWait::kStopped:
        return AnswersWait::kStopped;
      case QuestionsWait::kRefused:
        return AnswersWait::kRefused;
    }
  }
}

// Has to be read before ConfirmSubmission if it is to serve as scoreBefore, because that empties
// the same record. One that does not parse gives an empty score.
std::string RecordedPracticeScore(AppContext& context) {
  weblib::JsonDocument progress;
  if (!progress.Parse(context.study.Get(&StudyState::courseProgressJson))) return {};
  return progress.GetText("data.pricticeScore");
}

SubmissionRecord ConfirmSubmission(AppContext& context, PageRecovery& recovery,
                                   const std::string& videoPage, const std::string& scoreBefore) {
  AddLogLine(context, "正在确认平台已记录练习");
  // Three loads that the site answered without settling the matter end the check; loads without
  // any response repeat until a stop.
  int answeredLoads = 0;
  for (bool first = true;; first = false) {
    context.study.Set(&StudyState::courseProgressJson, {});
    const std::uint64_t responsesBefore = context.siteResponses;
    if (first) {
      NavigateToCoursePage(context, videoPage);
    } else if (!recovery.Reload(videoPage, "未能读取平台的练习记录")) {
      return SubmissionRecord::kStopped;
    }
    for (milliseconds waited{0}; waited < kConfirmLimit; waited += kLookEvery) {
      if (!recovery.Pause(kLookEvery)) return SubmissionRecord::kStopped;
      const PageLook look = TakePageLook(context, videoPage, PageKind::kRecord);
      const auto restart = [&context] { context.study.Set(&StudyState::courseProgressJson, {}); };
      switch (recovery.Interrupted(look, videoPage, restart)) {
        case PageRecovery::Interruption::kStopped:
          return SubmissionRecord::kStopped;
        case PageRecovery::Interruption::kSignedIn:
          // A reopened page gets the whole time again, within the same load.
          waited = milliseconds(0);
          continue;
        case PageRecovery::Interruption::kNone:
          break;
      }
      const RecordStep record = DecideRecord(look, scoreBefore);
      if (record.verdict == RecordStep::Verdict::kAwait) continue;
      if (record.verdict == RecordStep::Verdict::kNotRecorded) {
        AddLogLine(context, "平台没有本次练习的记录");
        return SubmissionRecord::kNotRecorded;
      }
      recovery.PageWorks();
      AddLogLine(context, "平台已记录练习,得分：" + record.score);
      return SubmissionRecord::kRecorded;
    }
    // A site that answers nothing is down: it is waited for, not held against the submission.
    if (context.siteResponses != responsesBefore && ++answeredLoads >= kConfirmLoads) {
      AddLogLine(context, "平台没有本次练习的记录");
      return SubmissionRecord::kNotRecorded;
    }
  }
}

}  // namespace autostudy
