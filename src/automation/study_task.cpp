#include "automation/study_task.h"

#include <string>

#include "appcore/activity_log.h"
#include "appcore/app_context.h"
#include "appcore/course_page.h"
#include "appcore/page_selectors.h"
#include "appcore/user_notification.h"
#include "appcore/waits.h"
#include "automation/course_count.h"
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
    coursesToWalk_ = CoursesToWalk(courseList_, projectPageMode_);
    const bool walkedToTheEnd = projectPageMode_ ? RunProjectPageWalk() : RunListWalk();
    // What a kept log needs to show the training is done, and what it took.
    if (walkedToTheEnd) {
      const std::string summary = "任务完成,观看达标 " + std::to_string(watched_) +
                                  " 门,提交练习 " + std::to_string(submitted_) + " 次,已做过跳过 " +
                                  std::to_string(skipped_) + " 门";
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
      const std::string course = Indexed("data.data[", j - 1, "]");
      const std::string listedName = courseList_.GetText(course + ".name");
      const std::string courseId = courseList_.GetObject(course + ".id").ToText();
      // For every course after the first the courseware was emptied with the previous course,
      // so these read empty until the video page has been loaded.
      courseware_.Parse(Field(&StudyState::coursewareJson));
      std::string courseFieldId = courseware_.GetText("data.courseFieldID");
      std::string courseName = courseware_.GetText("data.courseName");
      AddLogLine(context_, "正在执行 " + listedName + courseName + " cId" + courseId);
      const std::string videoPage = VideoPageAddress(projectId, courseId);
      Navigate(videoPage);
      AddLogLine(context_,
                 "正在观看 cId：" + courseId + " cName：" + courseName + " cFID：" + courseFieldId);
      SetCourseStatus(j, n);
      context_.window.ShowTaskProgress(coursesDone_, coursesToWalk_, listedName);

      // The practice score is known only from the video page's progress record, so the credit
      // is confirmed for every course here.
      if (WaitForVideo(videoPage, true)) {
        progress_.Parse(Field(&StudyState::courseProgressJson));
        if (progress_.GetText("data.pricticeScore") == "100") {
          ++skipped_;
          context_.study.ClearCourseFields();
        } else {
          courseware_.Parse(Field(&StudyState::coursewareJson));
          courseFieldId = courseware_.GetText("data.courseFieldID");
          courseName = courseware_.GetText("data.courseName");
          if (!PracticeCourse(courseId, courseFieldId, courseName, projectId)) {
            --j;  // refused: the course's video again
            continue;
          }
        }
      }

      if (context_.stopRequested) {
        AddLogLine(context_, "任务人工中止,已停止");
        return false;
      }
      ++coursesDone_;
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
        const std::string course = project + Indexed(".courseList[", j - 1, "]");
        const std::string courseId = courseList_.GetObject(course + ".id").ToText();
        const std::string courseFieldId = courseList_.GetText(course + ".courseFieldID");
        const std::string courseName = courseList_.GetText(course + ".name");
        const std::string videoPage = VideoPageAddress(projectId, courseId);
        Navigate(videoPage);
        AddLogLine(context_, "正在观看 " + courseId + " " + courseName);
        SetCourseStatus(j, m);
        context_.window.ShowTaskProgress(coursesDone_, coursesToWalk_, courseName);

        const std::string state = course + ".qlrCourseState";
        const bool practiceDone =
            weblib::IntegerValue(courseList_.GetText(state + ".courseState")) == 2;
        if (WaitForVideo(videoPage, !practiceDone)) {
          if (practiceDone) {
            ++skipped_;
            AddLogLine(context_, "当前课题已经做过练习题，得分：" +
                                     courseList_.GetText(state + ".practiseScore"));
            WaitPumping(context_, 2, TimeUnit::kSeconds);
          } else if (!PracticeCourse(courseId, courseFieldId, courseName, projectId)) {
            --j;  // refused: the course's video again
            continue;
          }
        }

        if (context_.stopRequested) break;
        ++coursesDone_;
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

  // True when the monitor reported the video finished (and, where asked, the platform's freshly
  // loaded page confirmed it), false when a stop was requested.
  bool WaitForVideo(const std::string& videoPage, bool confirmCredit) {
    VideoWatch watch(context_, recovery_, videoPage);
    for (;;) {
      context_.window.SetStartEnabled(false);
      if (context_.courseFinished && (!confirmCredit || watch.ConfirmCredit())) {
        ++watched_;
        return true;
      }
      if (context_.stopRequested) return false;
      WaitPumping(context_, 5000, TimeUnit::kMilliseconds);
      AddLogLine(context_, "任务正在执行中...请耐心等待,可点击.中止任务");
      PumpPendingInput(context_);
      watch.CheckRound();
    }
  }

  // False when the platform refused the practice: the course's video is watched again.
  bool PracticeCourse(const std::string& courseId, const std::string& courseFieldId,
                      const std::string& courseName, const std::string& projectId) {
    context_.study.Set(&StudyState::answersJson, {});
    const std::string practicePage =
        PracticePageAddress(courseId, courseFieldId, courseName, projectId);
    Navigate(practicePage);
    context_.window.ReplaceLogText("正在执行.答题任务 " + courseName);
    const QuestionsWait questions = WaitForQuestions(context_, recovery_, practicePage);
    if (questions == QuestionsWait::kShown) AnswerPractice();
    context_.courseFinished = 0;
    if (questions == QuestionsWait::kRefused) return false;
    context_.window.ReplaceLogText("正在执行下一条");
    return true;
  }

  void AnswerPractice() {
    auto browser = context_.browser.Get();
    answers_.Parse(Field(&StudyState::answersJson));
    const int64_t q = answers_.Count("data");
    int h = 0;
    for (int64_t k = 1; k <= q; ++k) {
      const std::string answer = answers_.GetText(Indexed("data[", k - 1, "].ans"));
      for (int option = 1; option <= kOptionsPerQuestion; ++option) {
        ++h;
        // The answer is a label's leading letter; an empty answer or label ticks nothing.
        const std::string letter = browser->ElementText(selectors::kOptionLabels, h).substr(0, 1);
        if (!answer.empty() && answer == letter) {
          browser->ClickElement(selectors::kOptionLabels, h);
          AddLogLine(context_, "选择了 " + answer);
        }
        if (context_.stopRequested) break;
      }
      if (context_.stopRequested) break;
    }
    // A stop while ticking still submits what was ticked so far.
    browser->ClickElement(selectors::kSubmitButton, 1);
    AddLogLine(context_, "提交试题 ");
    ++submitted_;
    if (projectPageMode_) context_.study.ClearCourseFields();
    WaitPumping(context_, 2000, TimeUnit::kMilliseconds);
  }

  std::string VideoPageAddress(const std::string& projectId, const std::string& courseId) {
    const std::string flags = projectPageMode_ ? "&showAds=0&enableStudyOnTheSameTime=0&isJiJiao=1"
                                               : "&showAds=0&enableStudyOnTheSameTime=1&isJiJiao=0";
    return context_.settings.siteAddress + "videoPlayer?uId=" + Field(&StudyState::userId) +
           "&tId=" + Field(&StudyState::trainingId) + "&pId=" + projectId + "&cId=" + courseId +
           flags + "&isPractiseScore=no&practiseSize=5&uuid=&enableProgressShow=1";
  }

  std::string PracticePageAddress(const std::string& courseId, const std::string& courseFieldId,
                                  const std::string& courseName, const std::string& projectId) {
    return context_.settings.siteAddress + "usercenter/practice?courseId=" + courseId +
           "&courseFieldID=" + courseFieldId + "&trainingId=" + Field(&StudyState::trainingId) +
           "&projectId=" + projectId + "&courseName=" + courseName +
           (projectPageMode_ ? "&parentPage=VideoPlayer&practiseSize=5" : "&practiseSize=5");
  }

  // Once the browser has moved on, the monitor's readings of the page left behind no longer count.
  void Navigate(const std::string& address) { NavigateToCoursePage(context_, address); }

  void SetCourseStatus(int64_t j, int64_t count) {
    context_.window.SetStatusText(std::to_string(j) + " / " + std::to_string(count));
  }

  std::string Field(StudyField field) { return context_.study.Get(field); }

  AppContext& context_;
  PageRecovery recovery_;
  bool projectPageMode_ = false;
  int watched_ = 0;    // videos that reached their target
  int submitted_ = 0;  // practices submitted
  int skipped_ = 0;    // courses whose practice was already done
  int64_t coursesToWalk_ = 0;  // the caption's progress: courses in the task, and done so far
  int64_t coursesDone_ = 0;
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
