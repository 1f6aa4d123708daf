#include "automation/study_task.h"

#include <string>
#include <vector>

#include "appcore/activity_log.h"
#include "appcore/app_context.h"
#include "appcore/course_page.h"
#include "appcore/page_selectors.h"
#include "appcore/user_notification.h"
#include "appcore/waits.h"
#include "automation/course_phase.h"
#include "automation/page_look.h"
#include "automation/page_recovery.h"
#include "weblib/json_document.h"
#include "weblib/text.h"

namespace autostudy {
namespace {

// Every question of a practice shows five options.
constexpr int kOptionsPerQuestion = 5;

std::string Indexed(const std::string& prefix, int64_t index, const std::string& suffix) {
  return prefix + std::to_string(index) + suffix;
}

// One course as the walks read it from the course list (and, on a project page, the courseware).
struct Course {
  std::string id;
  std::string fieldId;
  std::string name;
  std::string projectId;
};

// One run of the task; the four documents live as long as it.
class StudyTask {
 public:
  explicit StudyTask(AppContext& context) : context_(context), recovery_(context) {}

  void Run() {
    context_.window.SetStatusText("执行中");
    context_.courseFinished = 0;
    AddLogLine(context_, "开始执行任务");
    courseList_.Parse(Field(&StudyState::courseListJson));
    projectPageMode_ = context_.startedOnProjectPage != 0;
    // Taken once: a course list captured later, after a new sign-in say, does not change the
    // training the task walks.
    userId_ = Field(&StudyState::userId);
    trainingId_ = Field(&StudyState::trainingId);
    const std::string startPage = context_.browser->CurrentAddress();
    // Without a course list there is no training to report as done: the user must open it.
    const bool listCaptured = courseList_.TypeOf(projectPageMode_ ? "data.data" : "data.list") ==
                              weblib::JsonType::kArray;
    if (!listCaptured) {
      AddLogLine(context_, "未获取到课程列表,请在浏览器中打开 " + context_.settings.siteAddress +
                               " 的培训课程页面后再开始任务");
    }
    const bool walkedToTheEnd =
        listCaptured && (projectPageMode_ ? RunProjectPageWalk() : RunListWalk());
    // What a kept log needs to show the training is done, what it took and what it could not do.
    if (walkedToTheEnd) {
      // Back where the task began, which shows the courses' new states; the last course's video
      // page would play on for as long as the program stays open.
      if (!startPage.empty()) Navigate(startPage);
      for (const std::string& course : givenUp_) AddLogLine(context_, "未完成课程 " + course);
      const std::string summary = "任务完成,观看达标 " + std::to_string(watched_) +
                                  " 门,提交练习 " + std::to_string(submitted_) + " 次,已做过跳过 " +
                                  std::to_string(skipped_) + " 门,放弃 " +
                                  std::to_string(givenUp_.size()) + " 门,练习未确认 " +
                                  std::to_string(unconfirmed_) + " 门";
      AddLogLine(context_, summary);
      NotifyUser(context_, summary);
    }
    context_.stopRequested = 0;
    context_.window.SetStatusText("已停止");
    context_.window.EndTaskProgress();
    context_.window.SetStartEnabled(true);
    // Cleared last: whoever sees the task ended also sees the window idle.
    context_.taskRunning = 0;
  }

 private:
  // Both walks: true when the course list was done, false after a stop.
  bool RunProjectPageWalk() {
    const int64_t n = courseList_.Count("data.data");
    const std::string projectId = Field(&StudyState::projectId);
    for (int64_t j = 1; j <= n; ++j) {
      context_.courseFinished = 0;
      const std::string entry = Indexed("data.data[", j - 1, "]");
      const std::string listedName = courseList_.GetText(entry + ".name");
      Course course{.id = courseList_.GetObject(entry + ".id").ToText(), .projectId = projectId};
      // For every course after the first the courseware was emptied with the previous course,
      // so these read empty until the video page has been loaded.
      ReadCourseware(course);
      AddLogLine(context_, "正在执行 " + listedName + course.name + " cId" + course.id);
      Navigate(VideoPageAddress(course));
      AddLogLine(context_, "正在观看 cId：" + course.id + " cName：" + course.name + " cFID：" +
                               course.fieldId);
      ShowCourse(j, n, listedName);
      if (StudyCourse(course, listedName, CoursePhase::kVideo) == CoursePhase::kStopped ||
          context_.stopRequested) {
        AddLogLine(context_, "任务人工中止,已停止");
        return false;
      }
      context_.window.SetStartEnabled(false);
    }
    return true;
  }

  bool RunListWalk() {
    const int64_t p = courseList_.Count("data.list");
    for (int64_t i = 1; i <= p; ++i) {
      const std::string project = Indexed("data.list[", i - 1, "]");
      // A project yields totalHour courses, whatever the length of its course list.
      const int64_t m = weblib::IntegerValue(courseList_.GetText(project + ".totalHour"));
      const std::string projectId = courseList_.GetText(project + ".id");
      AddLogLine(context_,
                 "正在执行 " + projectId + " " + courseList_.GetText(project + ".projectName"));
      for (int64_t j = 1; j <= m; ++j) {
        context_.courseFinished = 0;
        const std::string entry = project + Indexed(".courseList[", j - 1, "]");
        Course course{.id = courseList_.GetObject(entry + ".id").ToText(),
                      .fieldId = courseList_.GetText(entry + ".courseFieldID"),
                      .name = courseList_.GetText(entry + ".name"),
                      .projectId = projectId};
        Navigate(VideoPageAddress(course));
        AddLogLine(context_, "正在观看 " + course.id + " " + course.name);
        ShowCourse(j, m, course.name);

        const std::string state = entry + ".qlrCourseState";
        const bool practiceDone =
            weblib::IntegerValue(courseList_.GetText(state + ".courseState")) == 2;
        const CoursePhase end = StudyCourse(
            course, course.name, practiceDone ? CoursePhase::kWatch : CoursePhase::kVideo);
        if (practiceDone && end == CoursePhase::kPracticeBefore) {
          AddLogLine(context_, "当前课题已经做过练习题，得分：" +
                                   courseList_.GetText(state + ".practiseScore"));
          WaitPumping(context_, 2, TimeUnit::kSeconds);
        }

        if (context_.stopRequested) break;
        context_.window.SetStartEnabled(false);
      }
      if (context_.stopRequested) {
        AddLogLine(context_, "任务人工中止,已停止");
        return false;
      }
      context_.window.SetStartEnabled(false);
    }
    return true;
  }

  // One course on its way through its phases (see course_phase.h).
  struct CourseRun {
    Course& course;
    const std::string& listedName;
    VideoWatch watch;
    CoursePhase phase;
    std::string giveUpReason;
    std::string scoreBefore;  // the practice's record before it was submitted
    int refusals = 0;         // practices that could not be answered
    int submissions = 0;      // submissions whose record did not change
    bool reopenVideo = false;
  };

  // The video page is open: the course goes through its phases, from first, until it is over;
  // the phase it ends in is its outcome.
  CoursePhase StudyCourse(Course& course, const std::string& listedName, CoursePhase first) {
    CourseRun run{course, listedName, VideoWatch(context_, recovery_, VideoPageAddress(course)),
                  first};
    while (!IsFinal(run.phase)) {
      const CoursePhase from = run.phase;
      const CourseEvent event = RunPhase(run);
      run.phase = NextPhase(from, event);
      // A practice that could not be answered sends the task back to the video page.
      run.reopenVideo = from == CoursePhase::kPractice && run.phase == CoursePhase::kVideo;
      if (event == CourseEvent::kGiveUp && run.giveUpReason.empty())
        run.giveUpReason = run.watch.GiveUpReason();
    }
    // The course's captured records go with it; on a project page the next course reads its own
    // courseware before its video page has been loaded.
    if (projectPageMode_) context_.study.ClearCourseFields();
    switch (run.phase) {
      case CoursePhase::kGivenUp:
        GiveUp(course, listedName, run.giveUpReason);
        break;
      case CoursePhase::kPracticeBefore:
        ++skipped_;
        break;
      default:
        break;
    }
    return run.phase;
  }

  CourseEvent RunPhase(CourseRun& run) {
    switch (run.phase) {
      case CoursePhase::kWatch:
      case CoursePhase::kVideo:
        return WatchVideo(run);
      case CoursePhase::kCreditCheck:
        return CheckCredit(run);
      case CoursePhase::kPracticeCheck:
        return CheckPractice(run);
      case CoursePhase::kPractice:
        return AnswerPractice(run);
      case CoursePhase::kConfirmation:
        return ConfirmPractice(run);
      default:
        return CourseEvent::kStop;  // a final phase runs nothing
    }
  }

  // Until the monitor reported the video finished; stopped on a stop request; given up when the
  // watch says so.
  CourseEvent WatchVideo(CourseRun& run) {
    if (run.reopenVideo) Navigate(VideoPageAddress(run.course));
    for (;;) {
      context_.window.SetStartEnabled(false);
      if (context_.courseFinished) {
        if (run.phase == CoursePhase::kWatch) ++watched_;
        return CourseEvent::kTargetShown;
      }
      if (context_.stopRequested) return CourseEvent::kStop;
      if (!run.watch.GiveUpReason().empty()) return CourseEvent::kGiveUp;
      if (!WaitOutRound()) continue;
      AddLogLine(context_, "任务正在执行中...请耐心等待,可点击.中止任务");
      PumpPendingInput(context_);
      run.watch.CheckRound();
    }
  }

  // Waits out a round of the video wait a look at a time. False as soon as the monitor saw the
  // target or a stop was requested: the next step does not wait for the rest of the round.
  bool WaitOutRound() {
    for (std::chrono::milliseconds waited{0}; waited < limits::kRound;
         waited += limits::kLookEvery) {
      if (context_.courseFinished || context_.stopRequested) return false;
      WaitPumping(context_, limits::kLookEvery.count(), TimeUnit::kMilliseconds);
    }
    return true;
  }

  // The platform's freshly loaded page must confirm the target before the practice is opened.
  CourseEvent CheckCredit(CourseRun& run) {
    if (run.watch.ConfirmCredit()) {
      if (run.refusals == 0) ++watched_;
      return CourseEvent::kCreditKept;
    }
    if (context_.stopRequested) return CourseEvent::kStop;
    if (!run.watch.GiveUpReason().empty()) return CourseEvent::kGiveUp;
    return CourseEvent::kCreditRefused;
  }

  // On a project page, the practice score is known only from the video page's progress record,
  // which the credit check has just loaded afresh; its line may have shown before the record
  // reached the capture.
  CourseEvent CheckPractice(CourseRun& run) {
    if (projectPageMode_) {
      const std::string videoPage = VideoPageAddress(run.course);
      PageLook look = TakePageLook(context_, videoPage, PageKind::kRecord);
      for (std::chrono::milliseconds waited{0};
           look.progressRecord.empty() && waited < limits::kCreditSettle;
           waited += limits::kLookEvery) {
        if (!recovery_.Pause(limits::kLookEvery)) return CourseEvent::kStop;
        look = TakePageLook(context_, videoPage, PageKind::kRecord);
        switch (recovery_.Interrupted(look, videoPage)) {
          case PageRecovery::Interruption::kStopped:
            return CourseEvent::kStop;
          case PageRecovery::Interruption::kSignedIn:
            waited = std::chrono::milliseconds(0);
            break;
          case PageRecovery::Interruption::kNone:
            break;
        }
      }
      progress_.Parse(look.progressRecord);
      if (progress_.GetText("data.pricticeScore") == "100") return CourseEvent::kPracticePassed;
      ReadCourseware(run.course);
    }
    run.scoreBefore = RecordedPracticeScore(context_);
    return CourseEvent::kPracticeOpen;
  }

  // Answers and submits the practice. Refused when its questions or answers never come, or
  // nothing could be ticked: nothing is submitted then.
  CourseEvent AnswerPractice(CourseRun& run) {
    const std::string practicePage = PracticePageAddress(run.course);
    context_.study.Set(&StudyState::answersJson, {});
    Navigate(practicePage);
    context_.window.ReplaceLogText("正在执行.答题任务 " + run.course.name);
    const CourseEvent answered = AnswerAndSubmit(practicePage);
    context_.courseFinished = 0;
    if (answered == CourseEvent::kRefused) {
      if (++run.refusals < limits::kPracticeRefusalLimit) return CourseEvent::kRefused;
      run.giveUpReason = "练习" + std::to_string(run.refusals) + "次无法作答";
      return CourseEvent::kRefusedTooOften;
    }
    context_.window.ReplaceLogText("正在执行下一条");
    return answered;
  }

  // The course's record must change after the submission. When it has not after the last
  // attempt, the practice is left unconfirmed: a platform may allow only a few attempts, so none
  // is spent on a guess.
  CourseEvent ConfirmPractice(CourseRun& run) {
    switch (ConfirmSubmission(context_, recovery_, VideoPageAddress(run.course), run.scoreBefore)) {
      case SubmissionRecord::kStopped:
        return CourseEvent::kStop;
      case SubmissionRecord::kRecorded:
        ++submitted_;
        return CourseEvent::kRecorded;
      case SubmissionRecord::kNotRecorded:
        break;
    }
    if (++run.submissions >= limits::kSubmitAttempts) {
      AddLogLine(context_, "练习提交" + std::to_string(run.submissions) +
                               "次,平台均未确认,不再提交,继续下一课程");
      ++unconfirmed_;
      return CourseEvent::kNotRecordedAgain;
    }
    const std::chrono::seconds pause = recovery_.NextPause();
    AddLogLine(context_, "平台未记录练习提交," + std::to_string(pause.count()) + "秒后重新提交");
    if (!recovery_.Pause(pause)) return CourseEvent::kStop;
    return CourseEvent::kNotRecorded;
  }

  // Submitted: for the platform to confirm.
  CourseEvent AnswerAndSubmit(const std::string& practicePage) {
    switch (WaitForQuestions(context_, recovery_, practicePage)) {
      case QuestionsWait::kShown:
        break;
      case QuestionsWait::kStopped:
        return CourseEvent::kStop;
      case QuestionsWait::kRefused:
        return CourseEvent::kRefused;
    }
    switch (WaitForAnswers(context_, recovery_, practicePage)) {
      case AnswersWait::kCaptured:
        break;
      case AnswersWait::kStopped:
        return CourseEvent::kStop;
      case AnswersWait::kMissing:
      case AnswersWait::kRefused:
        return CourseEvent::kRefused;
    }
    // A stop while ticking still submits what was ticked so far; nothing ticked is never sent.
    if (TickAnswers() == 0) {
      if (context_.stopRequested) return CourseEvent::kStop;
      AddLogLine(context_, "没有可勾选的答案,不提交");
      return CourseEvent::kRefused;
    }
    context_.browser->ClickElement(selectors::kSubmitButton, 1);
    AddLogLine(context_, "提交试题 ");
    if (projectPageMode_) context_.study.ClearCourseFields();
    WaitPumping(context_, 2000, TimeUnit::kMilliseconds);
    return context_.stopRequested ? CourseEvent::kStop : CourseEvent::kSubmitted;
  }

  // Ticks each question's captured answer; returns how many options were ticked.
  int TickAnswers() {
    auto browser = context_.browser.Get();
    answers_.Parse(Field(&StudyState::answersJson));
    const int64_t q = answers_.Count("data");
    int h = 0;
    int ticked = 0;
    for (int64_t k = 1; k <= q; ++k) {
      const std::string answer = answers_.GetText(Indexed("data[", k - 1, "].ans"));
      for (int option = 1; option <= kOptionsPerQuestion; ++option) {
        ++h;
        // The answer is a label's leading letter; an empty answer or label ticks nothing.
        const std::string letter = browser->ElementText(selectors::kOptionLabels, h).substr(0, 1);
        if (!answer.empty() && answer == letter) {
          browser->ClickElement(selectors::kOptionLabels, h);
          AddLogLine(context_, "选择了 " + answer);
          ++ticked;
        }
        if (context_.stopRequested) break;
      }
      if (context_.stopRequested) break;
    }
    return ticked;
  }

  void GiveUp(const Course& course, const std::string& name, const std::string& reason) {
    const std::string named = name + " (cId " + course.id + "): " + reason;
    const std::string line = "课程 " + named + ",跳过本课程,继续下一课程";
    AddLogLine(context_, line);
    NotifyUser(context_, line);
    givenUp_.push_back(named);
    context_.courseFinished = 0;
  }

  void ReadCourseware(Course& course) {
    courseware_.Parse(Field(&StudyState::coursewareJson));
    course.fieldId = courseware_.GetText("data.courseFieldID");
    course.name = courseware_.GetText("data.courseName");
  }

  std::string VideoPageAddress(const Course& course) const {
    const std::string flags = projectPageMode_ ? "&showAds=0&enableStudyOnTheSameTime=0&isJiJiao=1"
                                               : "&showAds=0&enableStudyOnTheSameTime=1&isJiJiao=0";
    return context_.settings.siteAddress + "videoPlayer?uId=" + userId_ + "&tId=" + trainingId_ +
           "&pId=" + course.projectId + "&cId=" + course.id + flags +
           "&isPractiseScore=no&practiseSize=5&uuid=&enableProgressShow=1";
  }

  std::string PracticePageAddress(const Course& course) const {
    return context_.settings.siteAddress + "usercenter/practice?courseId=" + course.id +
           "&courseFieldID=" + course.fieldId + "&trainingId=" + trainingId_ +
           "&projectId=" + course.projectId + "&courseName=" + course.name +
           (projectPageMode_ ? "&parentPage=VideoPlayer&practiseSize=5" : "&practiseSize=5");
  }

  // Once the browser has moved on, the monitor's readings of the page left behind no longer count.
  void Navigate(const std::string& address) { NavigateToCoursePage(context_, address); }

  // The status and the caption count alike: course j of count.
  void ShowCourse(int64_t j, int64_t count, const std::string& name) {
    context_.window.SetStatusText(std::to_string(j) + " / " + std::to_string(count));
    context_.window.ShowTaskProgress(j, count, name);
  }

  std::string Field(StudyField field) { return context_.study.Get(field); }

  AppContext& context_;
  PageRecovery recovery_;
  bool projectPageMode_ = false;
  std::string userId_;
  std::string trainingId_;
  int watched_ = 0;                   // videos that reached their target
  int submitted_ = 0;                 // practice submissions the platform recorded
  int skipped_ = 0;                   // courses whose practice was already done
  int unconfirmed_ = 0;               // practices whose record the platform never changed
  std::vector<std::string> givenUp_;  // each course given up, named, with the reason
  weblib::JsonDocument courseList_;
  weblib::JsonDocument courseware_;
  weblib::JsonDocument progress_;
  weblib::JsonDocument answers_;
};

}  // namespace

void RunStudyTask(AppContext& context) {
  StudyTask(context).Run();
}

}  // namespace autostudy
