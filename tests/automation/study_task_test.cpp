#include "automation/study_task.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

#include "appcore/activity_log.h"
#include "appcore/date_time.h"
#include "appcore/worker_thread.h"
#include "automation/playback_monitor.h"
#include "automation/recovery_limits.h"
#include "automation_test_support.h"
#include "file_bytes.h"
#include "local_server.h"
#include "platform/codepage.h"

namespace autostudy::test {
namespace {

using ::testing::Contains;
using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::Not;

constexpr char kLabels[] = "ul li label";
constexpr char kSubmit[] = ".sjm_submit a";
const std::string kApi = "http://api.test/";

// Drives the playback monitor like the main window's timer, in accelerated time. It keeps off
// the context's clock, so that the clock records the task's own waits only.
class MonitorTicker {
 public:
  explicit MonitorTicker(AppContext& context)
      : thread_([this, &context] {
          while (!stop_) {
            MonitorTick(context);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
          }
        }) {}
  ~MonitorTicker() {
    stop_ = true;
    thread_.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// The site as the fake browser shows it: a video page whose progress line reaches its target
// after a first look, and a practice page whose answers request the capture sees. The video
// page's progress record shows a score once the course's practice has been submitted.
struct FakeSite {
  std::string progressLine = "达标要求：90%，已学习：95%";
  // A line of its own for some course ids, shown from the first read on.
  std::map<std::string, std::string> progressLines;
  // Progress record per course id, as the site's progress request returns it until the course's
  // practice was submitted; then it holds the score 100, unless the course's record is frozen.
  std::set<std::string> frozenRecords;
  std::map<std::string, std::u8string> progressRecords;
  // Course ids whose video page never shows its video, though the site answers.
  std::set<std::string> brokenVideos;
  // The site answers nothing at all: its pages are error pages.
  bool down = false;
  // A single-page site: the video route's page shows after this many reads of the line shown.
  int lingerReads = 0;
  // Course ids whose practice never shows its questions, or never delivers its answers.
  std::set<std::string> closedPractices;
  std::set<std::string> answerlessPractices;
  // Submissions, counted over all courses, that the platform loses.
  int lostSubmissions = 0;
  // The practice page delivers its answers from this load of the page on (1: the first).
  int answersFromLoad = 1;
  int labelCount = 15;
  // 1-based indexes of option labels without text (a picture option).
  std::set<int> blankLabels;
  std::u8string answers = u8R"({"data":[{"ans":"A"},{"ans":"C"},{"ans":"B"}]})";
  // Run when the first option label, or the submit button, is clicked.
  std::function<void(FakeBrowser&)> onFirstLabelClick;
  std::function<void(FakeBrowser&)> onSubmit;

  void Install(FakeBrowser& browser) const {
    FakeSite site = *this;
    auto visits = std::make_shared<std::map<std::string, int>>();
    auto submitted = std::make_shared<std::set<std::string>>();
    auto submissions = std::make_shared<int>(0);
    auto practiceLoads = std::make_shared<int>(0);
    browser.OnNavigate("videoPlayer?", [site, visits, submitted](FakeBrowser& page,
                                                                 const std::string& address) {
      if (site.down) return;
      const std::string courseId = weblib::TextBetween(address, "&cId=", "&");
      const bool firstVisit = (*visits)[address]++ == 0;
      const auto show = [site, courseId, firstVisit](FakeBrowser& page) {
        FakeBrowser::Element playButton;
        playButton.attributes["aria-label"] = "Pause";
        page.SetElements(".plyr__controls button", {playButton});
        if (!site.brokenVideos.count(courseId))
          page.SetVideo(".plyr__controls button", 1,
                        {.present = true, .hasSource = true, .paused = false}, 1.0);
        // The platform's page shows what it recorded: a reload shows the progress reached.
        auto line = site.progressLines.find(courseId);
        if (line != site.progressLines.end()) {
          page.SetText(".video_dabiao", 1, line->second);
        } else if (firstVisit) {
          page.SetTextSequence(".video_dabiao", 1,
                               {"达标要求：90%，已学习：10%", site.progressLine});
        } else {
          page.SetText(".video_dabiao", 1, site.progressLine);
        }
      };
      if (site.lingerReads == 0) show(page);
      page.DeliverResponse(kApi + "api/study/courseware/getCourseWareByCourse?courseId=" + courseId,
                           weblib::Base64Encode(R"({"data":{"courseFieldID":"F)" + courseId +
                                                R"(","courseName":"N)" + courseId + R"("}})"));
      auto record = site.progressRecords.find(courseId);
      std::u8string body = u8R"({"data":{}})";
      if (submitted->count(courseId) && !site.frozenRecords.count(courseId)) {
        body = u8R"({"data":{"pricticeScore":"100"}})";
      } else if (record != site.progressRecords.end()) {
        body = record->second;
      }
      page.DeliverResponse(
          kApi + "video/getUserCoursePercent?cId=" + courseId + "&uuid=u" + courseId,
          KitBody(body));
      if (site.lingerReads == 0) return;
      // The route left stays on screen, its data already in and its player's time running,
      // until its line was read so often.
      // Counted atomically: the task and the monitor read the line from their own threads.
      auto reads = std::make_shared<std::atomic<int>>(0);
      page.SetOnTextRead(".video_dabiao", 1, [site, show, reads](FakeBrowser& shown, int) {
        const int read = ++*reads;
        if (read < site.lingerReads) shown.SetText(".plyr__time--current", 1, std::to_string(read));
        if (read == site.lingerReads) show(shown);
      });
    });
    browser.OnNavigate("usercenter/practice?", [site, submitted, submissions, practiceLoads](
                                                   FakeBrowser& page, const std::string& address) {
      const std::string courseId = weblib::TextBetween(address, "courseId=", "&");
      if (site.closedPractices.count(courseId)) return;
      std::vector<FakeBrowser::Element> labels(site.labelCount);
      for (int i = 0; i < site.labelCount; ++i) {
        if (!site.blankLabels.count(i + 1)) {
          labels[i].text = std::string(1, static_cast<char>('A' + i % 5)) + ". option";
        }
      }
      if (!labels.empty()) labels[0].onClick = site.onFirstLabelClick;
      page.SetElements(kLabels, labels);
      FakeBrowser::Element submit;
      submit.onClick = [site, submitted, submissions, courseId](FakeBrowser& clicked) {
        if (++*submissions > site.lostSubmissions) submitted->insert(courseId);
        if (site.onSubmit) site.onSubmit(clicked);
      };
      page.SetElements(kSubmit, {submit});
      if (++*practiceLoads >= site.answersFromLoad && !site.answerlessPractices.count(courseId)) {
        page.DeliverResponse(kApi + "practice/queryCoursePractices?courseId=1",
                             KitBody(site.answers));
      }
    });
  }
};

// The window's captions, each change once, in order; shared with the model's listener like the
// notices.
std::shared_ptr<TextRecord> RecordCaptions(MainWindowModel& window) {
  auto record = std::make_shared<TextRecord>();
  window.SetChangeListener([record, &window] { record->AddChange(window.Caption()); });
  return record;
}

class StudyTaskTest : public ::testing::Test {
 protected:
  void CaptureProjectPage(std::u8string_view courseList) {
    browser().DeliverResponse(kApi + "student/listStudentTrainingApp?userId=0042&size=1", "");
    browser().DeliverResponse(kApi + "study/project/getProjectCourse?trainingId=T5&projectId=P9",
                              KitBody(courseList));
    context().startedOnProjectPage = 1;
  }
  void CaptureList(std::u8string_view courseList) {
    browser().DeliverResponse(
        kApi + "listStudentProjCourseInfoAndStatus?userId=42&trainingId=T5&p=1",
        KitBody(courseList));
  }

  // As the start button does: the task on a detached thread, with the monitor ticking beside it.
  void StartTask() {
    site_.Install(browser());
    ticker_ = std::make_unique<MonitorTicker>(context());
    context().taskRunning = 1;
    // Left enabled, unlike the start button leaves it, so that the task's own disabling shows.
    context().window.SetStartEnabled(true);
    StartWorkerThread([&context = context()] { RunStudyTask(context); });
  }

  void WaitForTaskEnd() {
    ASSERT_TRUE(WaitUntil([this] { return context().taskRunning == 0; }));
  }

  // Runs the task to its end; the captions the window showed meanwhile.
  std::vector<std::string> CaptionsOfATask() {
    const auto captions = RecordCaptions(context().window);
    StartTask();
    WaitForTaskEnd();
    return captions->Texts();
  }

  void ExpectIdle() {
    EXPECT_EQ(context().taskRunning, 0);
    EXPECT_EQ(context().stopRequested, 0);
    EXPECT_EQ(context().window.StatusText(), "已停止");
    EXPECT_TRUE(context().window.StartEnabled());
  }

  // The video page opened in list mode for a course of project 7.
  static std::string ListVideoPage(const std::string& projectId, const std::string& courseId) {
    return std::string(kSite) + "videoPlayer?uId=42&tId=T5&pId=" + projectId + "&cId=" + courseId +
           "&showAds=0&enableStudyOnTheSameTime=1&isJiJiao=0&isPractiseScore=no&practiseSize=5"
           "&uuid=&enableProgressShow=1";
  }
  static std::string ListPracticePage(const std::string& projectId, const std::string& courseId,
                                      const std::string& fieldId, const std::string& name) {
    return std::string(kSite) + "usercenter/practice?courseId=" + courseId +
           "&courseFieldID=" + fieldId + "&trainingId=T5&projectId=" + projectId +
           "&courseName=" + name + "&practiseSize=5";
  }

  void TearDown() override { ticker_.reset(); }

  AppContext& context() { return *harness_.context; }
  FakeBrowser& browser() { return *harness_.browser; }
  std::vector<std::string> Log() { return LogMessagesInOrder(context().window); }
  // The log without the monitor's line: the monitor runs on a thread of its own and may see the
  // page's progress before the task logs the video page.
  std::vector<std::string> TaskLog() {
    std::vector<std::string> log = Log();
    std::erase(log, "本节课程已完成");
    return log;
  }
  // Every line the task logged, from the kept file (the window's log is replaced while a
  // practice is answered), without the monitor's line and the time in front.
  std::vector<std::string> KeptTaskLog() {
    EXPECT_TRUE(context().logFile.Flush(std::chrono::seconds(30)));
    const std::string file = platform::Utf8ToGbk(
        testsupport::ReadFileBytes(context().logFile.FileFor(CurrentDateTime())));
    std::vector<std::string> lines;
    for (const std::string& line : weblib::SplitText(file, "\n")) {
      // "yyyy-MM-dd HH:mm:ss message"
      if (line.size() > 20 && line.substr(20) != "本节课程已完成") lines.push_back(line.substr(20));
    }
    return lines;
  }
  void KeepLog() { KeepLogFiles(context(), logs_.Path()); }

  Harness& harness_ = NewHarness();
  testsupport::TempDir logs_;
  const std::shared_ptr<TextRecord> notices_ = RecordNotices(context());
  FakeSite site_;
  std::unique_ptr<MonitorTicker> ticker_;
};

TEST_F(StudyTaskTest, ProjectPageWalkWatchesAnswersAndSkipsPassedPractices) {
  CaptureProjectPage(
      u8R"({"data":{"data":[{"id":101,"name":"课一"},{"id":"c2","name":"课二"},)"
      u8R"({"id":103,"name":"课三"}]}})");
  site_.progressRecords["101"] = u8R"({"data":{"pricticeScore":"60"}})";
  site_.progressRecords["\"c2\""] = u8R"({"data":{"pricticeScore":"100"}})";
  std::vector<std::string> logAtSubmit;
  site_.onSubmit = [&](FakeBrowser&) {
    if (logAtSubmit.empty()) logAtSubmit = Log();
  };
  KeepLog();
  StartTask();
  WaitForTaskEnd();

  const std::string flags =
      "&showAds=0&enableStudyOnTheSameTime=0&isJiJiao=1&isPractiseScore=no"
      "&practiseSize=5&uuid=&enableProgressShow=1";
  const std::string video = std::string(kSite) + "videoPlayer?uId=42&tId=T5&pId=P9&cId=";
  const std::string practice = std::string(kSite) + "usercenter/practice?courseId=";
  // Each video page is loaded again to confirm the credit before anything else, and once more
  // after the practice to confirm the platform recorded it.
  EXPECT_THAT(
      browser().Navigations(),
      ElementsAre(video + "101" + flags, video + "101" + flags,
                  practice + "101&courseFieldID=F101&trainingId=T5&projectId=P9&courseName=N101"
                             "&parentPage=VideoPlayer&practiseSize=5",
                  video + "101" + flags,
                  video + "\"c2\"" + flags,  // a text id keeps its JSON quotes
                  video + "\"c2\"" + flags, video + "103" + flags, video + "103" + flags,
                  practice + "103&courseFieldID=F103&trainingId=T5&projectId=P9&courseName=N103"
                             "&parentPage=VideoPlayer&practiseSize=5",
                  video + "103" + flags));
  EXPECT_THAT(browser().ClickedIndexes(kLabels), ElementsAre(1, 8, 12, 1, 8, 12));
  EXPECT_THAT(browser().ClickedIndexes(kSubmit), ElementsAre(1, 1));

  // The answering replaced the whole log, and so did the move to the next course.
  EXPECT_THAT(logAtSubmit,
              ElementsAre("正在执行.答题任务 N101", "选择了 A", "选择了 C", "选择了 B"));
  EXPECT_EQ(Log().front(), "正在执行下一条");
  // Three videos reached their target; the second course's practice was done before.
  const std::string closing =
      "任务完成,观看达标 3 门,提交练习 2 次,已做过跳过 1 门,放弃 0 门,练习未确认 0 门";
  EXPECT_EQ(TaskLog().back(), closing);
  EXPECT_THAT(notices_->Texts(), ElementsAre(closing));
  // The kept file has what the window lost, and the closing line.
  const std::vector<std::string> kept = KeptTaskLog();
  EXPECT_THAT(kept, Contains("选择了 A"));
  EXPECT_THAT(kept, Contains("正在观看 cId：101 cName： cFID："));
  EXPECT_EQ(kept.back(), closing);
  const StudyState state = context().study.Snapshot();
  EXPECT_EQ(state.coursewareJson, "");
  EXPECT_EQ(state.courseProgressJson, "");
  EXPECT_EQ(state.answersJson, "");
  ExpectIdle();
}

TEST_F(StudyTaskTest, ProjectPageWalkLogsCourseNamesReadBeforeTheVideoPage) {
  CaptureProjectPage(u8R"({"data":{"data":[{"id":101,"name":"课一"}]}})");
  site_.progressRecords["101"] = u8R"({"data":{"pricticeScore":"100"}})";
  StartTask();
  WaitForTaskEnd();
  // The courseware arrives with the video page, after its name and field id were read.
  EXPECT_THAT(Log(), Contains("本节课程已完成"));
  std::vector<std::string> log = TaskLog();
  ASSERT_GE(log.size(), 6u);
  EXPECT_THAT(
      std::vector<std::string>(log.begin(), log.begin() + 6),
      ElementsAre("获取.pid P9", "课程已收集完成 uid=42 tid=T5", "开始执行任务",
                  "正在执行 课一 cId101", "获取.uuid u101", "正在观看 cId：101 cName： cFID："));
  EXPECT_THAT(browser().Clicks(), ElementsAre());
  ExpectIdle();
}

TEST_F(StudyTaskTest, ListWalkTakesTotalHourCoursesAndSkipsDonePractices) {
  CaptureList(
      u8R"({"data":{"list":[
      {"id":7,"projectName":"项目一","totalHour":"2","courseList":[
        {"id":201,"courseFieldID":"F201","name":"N201",
         "qlrCourseState":{"courseState":2,"practiseScore":"88"}},
        {"id":202,"courseFieldID":"F202","name":"N202","qlrCourseState":{"courseState":"1"}},
        {"id":299,"courseFieldID":"F299","name":"N299"}]},
      {"id":"8","projectName":"项目二","totalHour":" 2 hours","courseList":[
        {"id":301,"courseFieldID":"F301","name":"N301"}]}]}})");
  StartTask();
  WaitForTaskEnd();

  // Project 7 stops after its totalHour; project 8 has a surplus step with empty ids. A video
  // whose practice follows is loaded again to confirm its credit, and after the practice to
  // confirm the submission.
  EXPECT_THAT(browser().Navigations(),
              ElementsAre(ListVideoPage("7", "201"), ListVideoPage("7", "202"),
                          ListVideoPage("7", "202"), ListPracticePage("7", "202", "F202", "N202"),
                          ListVideoPage("7", "202"), ListVideoPage("8", "301"),
                          ListVideoPage("8", "301"), ListPracticePage("8", "301", "F301", "N301"),
                          ListVideoPage("8", "301"), ListVideoPage("8", ""), ListVideoPage("8", ""),
                          ListPracticePage("8", "", "", ""), ListVideoPage("8", "")));
  EXPECT_THAT(browser().ClickedIndexes(kSubmit), ElementsAre(1, 1, 1));
  EXPECT_THAT(harness_.clock->Waits(), Contains(std::chrono::milliseconds(2000)));
  EXPECT_EQ(TaskLog().back(),
            "任务完成,观看达标 4 门,提交练习 3 次,已做过跳过 1 门,放弃 0 门,练习未确认 0 门");
  ExpectIdle();
}

TEST_F(StudyTaskTest, ListWalkLogsProjectsCoursesAndDonePractices) {
  CaptureList(
      u8R"({"data":{"list":[{"id":7,"projectName":"项目一","totalHour":1,"courseList":[
      {"id":201,"name":"N201","qlrCourseState":{"courseState":2,"practiseScore":"88"}}]}]}})");
  StartTask();
  WaitForTaskEnd();
  std::vector<std::string> log = TaskLog();
  // No practice replaced the log, so it holds the whole walk.
  ASSERT_GE(log.size(), 5u);
  EXPECT_THAT(std::vector<std::string>(log.begin(), log.begin() + 5),
              ElementsAre("课程已收集完成 uid=42 tid=T5", "开始执行任务", "正在执行 7 项目一",
                          "获取.uuid u201", "正在观看 201 N201"));
  EXPECT_THAT(log, Contains("当前课题已经做过练习题，得分：88"));
  EXPECT_THAT(log, Not(Contains("提交试题 ")));
  EXPECT_THAT(browser().Navigations(), ElementsAre(ListVideoPage("7", "201")));
  ExpectIdle();
}

// While the task runs, the caption leads with the courses done of all the task walks and the
// course being studied; then it is the caption alone again.
TEST_F(StudyTaskTest, ListWalkCaptionCountsAsTheStatusDoes) {
  // A project without a positive totalHour shows no course.
  CaptureList(
      u8R"({"data":{"list":[
      {"id":7,"totalHour":"2","courseList":[{"id":201,"name":"N201"},{"id":202,"name":"N202"}]},
      {"id":9,"totalHour":"-1","courseList":[{"id":901,"name":"N901"}]},
      {"id":8,"totalHour":1,"courseList":[{"id":301,"name":"N301"}]}]}})");
  const std::string caption = context().window.Caption();
  EXPECT_THAT(CaptionsOfATask(),
              ElementsAre(caption, "1/2 N201 - " + caption, "2/2 N202 - " + caption,
                          "1/1 N301 - " + caption, caption));
}

TEST_F(StudyTaskTest, ProjectPageCaptionCountsAsTheStatusDoes) {
  CaptureProjectPage(u8R"({"data":{"data":[{"id":101,"name":"课一"},{"id":102,"name":"课二"}]}})");
  const std::string caption = context().window.Caption();
  EXPECT_THAT(CaptionsOfATask(),
              ElementsAre(caption, "1/2 课一 - " + caption, "2/2 课二 - " + caption, caption));
}

TEST_F(StudyTaskTest, AnswersTickOnlyLabelsWhoseLetterIsTheWholeAnswer) {
  CaptureList(u8R"({"data":{"list":[{"id":7,"totalHour":1,"courseList":[{"id":201}]}]}})");
  site_.labelCount = 25;
  site_.answers = u8R"({"data":[{"ans":"E"},{"ans":"AB"},{"ans":""},{},{"ans":"a"}]})";
  // Empty and missing answers meet options without text, as picture options have.
  site_.blankLabels = {11, 16};
  StartTask();
  WaitForTaskEnd();
  EXPECT_THAT(browser().ClickedIndexes(kLabels), ElementsAre(5));
  ExpectIdle();
}

TEST_F(StudyTaskTest, StopDuringVideoWaitEndsWithoutPracticePage) {
  CaptureList(
      u8R"({"data":{"list":[{"id":7,"totalHour":2,"courseList":[{"id":201},{"id":202}]}]}})");
  site_.progressLine = "达标要求：90%，已学习：40%";
  StartTask();
  ASSERT_TRUE(WaitUntil([this] {
    std::vector<std::string> log = Log();
    return std::find(log.begin(), log.end(), "任务正在执行中...请耐心等待,可点击.中止任务") !=
           log.end();
  }));
  EXPECT_FALSE(context().window.StartEnabled());
  context().stopRequested = 1;
  WaitForTaskEnd();
  EXPECT_THAT(browser().Navigations(), ElementsAre(ListVideoPage("7", "201")));
  EXPECT_EQ(Log().back(), "任务人工中止,已停止");
  // A stop is the user's own doing: nothing to tell them.
  EXPECT_THAT(notices_->Texts(), ElementsAre());
  ExpectIdle();
}

TEST_F(StudyTaskTest, StopWhilePracticePageLoadsClicksNothing) {
  CaptureProjectPage(u8R"({"data":{"data":[{"id":101},{"id":102}]}})");
  site_.labelCount = 4;  // never more than four labels: the questions do not show
  StartTask();
  ASSERT_TRUE(WaitUntil([this] { return browser().Navigations().size() == 3; }));
  context().stopRequested = 1;
  WaitForTaskEnd();
  EXPECT_THAT(browser().ClickedIndexes(kLabels), ElementsAre());
  EXPECT_THAT(browser().ClickedIndexes(kSubmit), ElementsAre());
  EXPECT_EQ(Log().back(), "任务人工中止,已停止");
  EXPECT_EQ(Log().front(), "正在执行下一条");
  ExpectIdle();
}

TEST_F(StudyTaskTest, StopWhileTickingStillSubmits) {
  CaptureList(
      u8R"({"data":{"list":[{"id":7,"totalHour":2,"courseList":[{"id":201},{"id":202}]}]}})");
  site_.onFirstLabelClick = [this](FakeBrowser&) { context().stopRequested = 1; };
  StartTask();
  WaitForTaskEnd();
  EXPECT_THAT(browser().ClickedIndexes(kLabels), ElementsAre(1));
  EXPECT_THAT(browser().ClickedIndexes(kSubmit), ElementsAre(1));
  EXPECT_EQ(browser().Navigations().size(), 3u);  // the second course is never opened
  std::vector<std::string> log = Log();
  EXPECT_EQ(log.front(), "正在执行下一条");
  EXPECT_EQ(log.back(), "任务人工中止,已停止");
  ExpectIdle();
}

TEST_F(StudyTaskTest, DonePracticeWaitsForTheVideoThenPausesTwoSeconds) {
  CaptureList(
      u8R"({"data":{"list":[{"id":7,"totalHour":1,"courseList":[
      {"id":201,"qlrCourseState":{"courseState":2,"practiseScore":"88"}}]}]}})");
  StartTask();
  WaitForTaskEnd();
  // The task's only waits: a look's steps until the video is done (none when the monitor saw it
  // done before the task first looked), then the pause.
  std::vector<std::chrono::milliseconds> waits = harness_.clock->Waits();
  ASSERT_FALSE(waits.empty());
  EXPECT_EQ(waits.back(), std::chrono::milliseconds(2000));
  waits.pop_back();
  EXPECT_THAT(waits, Each(limits::kLookEvery));
  ExpectIdle();
}

// On a slow site the page left behind keeps answering the monitor while the next one loads.
class SlowSiteTest : public StudyTaskTest {
 protected:
  void SetUp() override { browser().SetCommitDelay(std::chrono::milliseconds(500)); }

  // The first course ends on its own video page at its target; the second never gets there.
  void ExpectSecondVideoWatched(const std::string& secondCourse) {
    site_.progressLines[secondCourse] = "达标要求：90%，已学习：40%";
    const auto onSecondVideo = [&] {
      const std::vector<std::string> navigations = browser().Navigations();
      return !navigations.empty() &&
             navigations.back().find("&cId=" + secondCourse + "&") != std::string::npos;
    };
    StartTask();
    ASSERT_TRUE(WaitUntil(onSecondVideo));
    const size_t navigationsBefore = browser().Navigations().size();
    const size_t waitsBefore = harness_.clock->Waits().size();
    ASSERT_TRUE(WaitUntil([&] { return harness_.clock->Waits().size() >= waitsBefore + 3; }));
    EXPECT_EQ(browser().Navigations().size(), navigationsBefore);
    EXPECT_TRUE(onSecondVideo());
    EXPECT_EQ(context().courseFinished, 0);
    context().stopRequested = 1;
    WaitForTaskEnd();
    EXPECT_EQ(browser().Navigations().size(), navigationsBefore);
    ExpectIdle();
  }

  // Every option and the submit button were clicked on the page the task had opened last.
  void ExpectAnswersOnTheirOwnPages() {
    StartTask();
    WaitForTaskEnd();
    std::string shown;
    int answered = 0;
    for (const FakeBrowser::Operation& operation : browser().Operations()) {
      if (operation.kind == FakeBrowser::OperationKind::kNavigate) shown = operation.target;
      if (operation.kind != FakeBrowser::OperationKind::kClick) continue;
      if (operation.target != kLabels && operation.target != kSubmit) continue;
      EXPECT_EQ(operation.page, shown) << operation.target << " #" << operation.index;
      ++answered;
    }
    EXPECT_EQ(answered, 8);
    EXPECT_THAT(browser().ClickedIndexes(kLabels), ElementsAre(1, 8, 12, 1, 8, 12));
    ExpectIdle();
  }
};

TEST_F(SlowSiteTest, StaleProgressLineDoesNotFinishTheNextCourseInListMode) {
  CaptureList(
      u8R"({"data":{"list":[{"id":7,"totalHour":2,"courseList":[
      {"id":201,"qlrCourseState":{"courseState":2,"practiseScore":"88"}},{"id":202}]}]}})");
  ExpectSecondVideoWatched("202");
}

TEST_F(SlowSiteTest, StaleProgressLineDoesNotFinishTheNextCourseOnAProjectPage) {
  CaptureProjectPage(u8R"({"data":{"data":[{"id":101},{"id":102}]}})");
  site_.progressRecords["101"] = u8R"({"data":{"pricticeScore":"100"}})";
  ExpectSecondVideoWatched("102");
}

TEST_F(SlowSiteTest, PracticeIsAnsweredOnItsOwnPageInListMode) {
  CaptureList(
      u8R"({"data":{"list":[{"id":7,"totalHour":2,"courseList":[{"id":201},{"id":202}]}]}})");
  ExpectAnswersOnTheirOwnPages();
}

TEST_F(SlowSiteTest, PracticeIsAnsweredOnItsOwnPageOnAProjectPage) {
  CaptureProjectPage(u8R"({"data":{"data":[{"id":101},{"id":102}]}})");
  ExpectAnswersOnTheirOwnPages();
}

// A single-page site: every page is a route of one document, and the route left stays on screen
// a while with its line.
class SinglePageSiteTest : public SlowSiteTest {
 protected:
  void SetUp() override {
    browser().SetRouteNavigation(true);
    site_.lingerReads = 40;
  }
};

TEST_F(SinglePageSiteTest, LineOfTheCourseLeftDoesNotFinishTheNextInListMode) {
  CaptureList(
      u8R"({"data":{"list":[{"id":7,"totalHour":2,"courseList":[
      {"id":201,"qlrCourseState":{"courseState":2,"practiseScore":"88"}},{"id":202}]}]}})");
  ExpectSecondVideoWatched("202");
}

TEST_F(SinglePageSiteTest, LineOfTheCourseLeftDoesNotFinishTheNextOnAProjectPage) {
  CaptureProjectPage(u8R"({"data":{"data":[{"id":101},{"id":102}]}})");
  site_.progressRecords["101"] = u8R"({"data":{"pricticeScore":"100"}})";
  ExpectSecondVideoWatched("102");
}

TEST_F(SinglePageSiteTest, TrainingCompletesWithEveryReadingFromItsOwnRoute) {
  CaptureList(
      u8R"({"data":{"list":[{"id":7,"totalHour":2,"courseList":[{"id":201},{"id":202}]}]}})");
  KeepLog();
  StartTask();
  WaitForTaskEnd();
  const std::vector<std::string> log = KeptTaskLog();
  for (const std::string& line : log) EXPECT_EQ(line.find("未达标"), std::string::npos) << line;
  EXPECT_EQ(log.back(),
            "任务完成,观看达标 2 门,提交练习 2 次,已做过跳过 0 门,放弃 0 门,练习未确认 0 门");
  ExpectIdle();
}

// Every loop ends: a course that keeps failing while the site works is given up, named, and the
// next one studied.
struct GiveUpCase {
  const char* name;
  std::function<void(FakeSite&)> breakFirstCourse;
  std::string reason;
  int watched;  // videos at their target
  int submits;  // clicks on the submit button over the training
};

class GiveUpTest : public StudyTaskTest, public ::testing::WithParamInterface<GiveUpCase> {};

TEST_P(GiveUpTest, FailingCourseIsGivenUpNamedAndTheRestCompletes) {
  const GiveUpCase& c = GetParam();
  CaptureList(
      u8R"({"data":{"list":[{"id":7,"totalHour":2,"courseList":[
      {"id":201,"name":"N201"},{"id":202,"name":"N202"}]}]}})");
  c.breakFirstCourse(site_);
  KeepLog();
  StartTask();
  WaitForTaskEnd();
  const std::string named = "N201 (cId 201): " + c.reason;
  const std::string line = "课程 " + named + ",跳过本课程,继续下一课程";
  EXPECT_THAT(KeptTaskLog(), Contains(line));
  // The user away from the window learns it from the desktop.
  EXPECT_THAT(notices_->Texts(), Contains(line));
  // The summary closes the log, after the courses it gave up.
  const std::vector<std::string> log = TaskLog();
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[log.size() - 2], "未完成课程 " + named);
  EXPECT_EQ(log.back(), "任务完成,观看达标 " + std::to_string(c.watched) +
                            " 门,提交练习 1 次,已做过跳过 0 门,放弃 1 门,练习未确认 0 门");
  EXPECT_EQ(browser().ClickedIndexes(kSubmit).size(), static_cast<size_t>(c.submits));
  EXPECT_NE(browser().Navigations().back().find("cId=202"), std::string::npos);
  ExpectIdle();
}

INSTANTIATE_TEST_SUITE_P(
    Faults, GiveUpTest,
    ::testing::Values(GiveUpCase{"VideoNeverShows",
                                 [](FakeSite& site) {
                                   site.brokenVideos = {"201"};
                                   site.progressLines["201"] = "达标要求：90%，已学习：10%";
                                 },
                                 "视频页面未能正常加载,已重新加载5次", 1, 1},
                      GiveUpCase{"PracticeClosed",
                                 [](FakeSite& site) { site.closedPractices = {"201"}; },
                                 "练习3次无法作答", 2, 1},
                      GiveUpCase{"AnswersNeverCome",
                                 [](FakeSite& site) { site.answerlessPractices = {"201"}; },
                                 "练习3次无法作答", 2, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// A platform may allow only a few attempts: a practice whose record the second submission does
// not change either is left unconfirmed, counted apart, and the training goes on.
struct UnconfirmedCase {
  const char* name;
  std::function<void(FakeSite&)> site;
};

class UnconfirmedPracticeTest : public StudyTaskTest,
                                public ::testing::WithParamInterface<UnconfirmedCase> {};

TEST_P(UnconfirmedPracticeTest, IsSubmittedTwiceAtMostAndCountedApart) {
  CaptureList(
      u8R"({"data":{"list":[{"id":7,"totalHour":2,"courseList":[{"id":201},{"id":202}]}]}})");
  GetParam().site(site_);
  KeepLog();
  StartTask();
  WaitForTaskEnd();
  EXPECT_THAT(browser().ClickedIndexes(kSubmit), ElementsAre(1, 1, 1));
  const std::vector<std::string> log = KeptTaskLog();
  EXPECT_THAT(log, Contains("练习提交2次,平台均未确认,不再提交,继续下一课程"));
  for (const std::string& line : log) EXPECT_EQ(line.find("跳过本课程"), std::string::npos) << line;
  EXPECT_EQ(log.back(),
            "任务完成,观看达标 2 门,提交练习 1 次,已做过跳过 0 门,放弃 0 门,练习未确认 1 门");
  EXPECT_NE(browser().Navigations().back().find("cId=202"), std::string::npos);
  ExpectIdle();
}

INSTANTIATE_TEST_SUITE_P(
    Records, UnconfirmedPracticeTest,
    ::testing::Values(UnconfirmedCase{"SubmissionsLost",
                                      [](FakeSite& site) { site.lostSubmissions = 2; }},
                      // A score the course had before says nothing of the new submissions.
                      UnconfirmedCase{"ScoreUnchanged",
                                      [](FakeSite& site) {
                                        site.progressRecords["201"] =
                                            u8R"({"data":{"pricticeScore":"60"}})";
                                        site.frozenRecords = {"201"};
                                      }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StudyTaskTest, LostSubmissionIsMadeAgainAndCountedOnceRecorded) {
  CaptureList(u8R"({"data":{"list":[{"id":7,"totalHour":1,"courseList":[{"id":201}]}]}})");
  site_.lostSubmissions = 1;
  KeepLog();
  StartTask();
  WaitForTaskEnd();
  EXPECT_THAT(browser().ClickedIndexes(kSubmit), ElementsAre(1, 1));
  const std::vector<std::string> log = KeptTaskLog();
  EXPECT_THAT(log, Contains("平台没有本次练习的记录"));
  EXPECT_THAT(log, Contains("平台未记录练习提交,5秒后重新提交"));
  EXPECT_THAT(log, Contains("平台已记录练习,得分：100"));
  EXPECT_EQ(log.back(),
            "任务完成,观看达标 1 门,提交练习 1 次,已做过跳过 0 门,放弃 0 门,练习未确认 0 门");
  ExpectIdle();
}

TEST_F(StudyTaskTest, AnswersMissingWhenTheQuestionsShowAreAwaitedThenThePracticeReloadedOnce) {
  CaptureList(u8R"({"data":{"list":[{"id":7,"totalHour":1,"courseList":[{"id":201}]}]}})");
  site_.answersFromLoad = 2;
  StartTask();
  WaitForTaskEnd();
  EXPECT_THAT(Log(), Contains("正在执行下一条"));
  EXPECT_THAT(browser().Navigations(),
              ElementsAre(ListVideoPage("7", "201"), ListVideoPage("7", "201"),
                          ListPracticePage("7", "201", "", ""),
                          ListPracticePage("7", "201", "", ""), ListVideoPage("7", "201")));
  // Nothing was submitted from the first load, whose answers never came.
  EXPECT_THAT(browser().ClickedIndexes(kSubmit), ElementsAre(1));
  EXPECT_THAT(browser().ClickedIndexes(kLabels), ElementsAre(1, 8, 12));
  ExpectIdle();
}

TEST_F(StudyTaskTest, SiteThatAnswersNothingIsWaitedForAndNoCourseGivenUp) {
  CaptureList(u8R"({"data":{"list":[{"id":7,"totalHour":1,"courseList":[{"id":201}]}]}})");
  site_.down = true;
  StartTask();
  // Well past the reloads after which a course that the site answered would be given up.
  ASSERT_TRUE(WaitUntil([this] { return browser().Navigations().size() > 12; }));
  context().stopRequested = 1;
  WaitForTaskEnd();
  const std::vector<std::string> log = Log();
  EXPECT_THAT(log, Contains("网站没有响应,60秒后重新加载页面"));
  for (const std::string& line : log) EXPECT_EQ(line.find("跳过本课程"), std::string::npos) << line;
  EXPECT_EQ(log.back(), "任务人工中止,已停止");
  ExpectIdle();
}

TEST_F(StudyTaskTest, CourseListCapturedDuringTheTaskChangesNotTheTrainingItWalks) {
  CaptureList(
      u8R"({"data":{"list":[{"id":7,"totalHour":2,"courseList":[{"id":201},{"id":202}]}]}})");
  // A new sign-in lands on the site's start page, which loads another user's list.
  site_.onSubmit = [](FakeBrowser& page) {
    page.DeliverResponse(kApi + "listStudentProjCourseInfoAndStatus?userId=99&trainingId=T0&p=1",
                         KitBody(u8R"({"data":{"list":[]}})"));
  };
  StartTask();
  WaitForTaskEnd();
  for (const std::string& address : browser().Navigations()) {
    EXPECT_NE(address.find("T5"), std::string::npos) << address;
    EXPECT_EQ(address.find("uId=99"), std::string::npos) << address;
  }
  EXPECT_NE(browser().Navigations().back().find("cId=202"), std::string::npos);
  ExpectIdle();
}

TEST_F(StudyTaskTest, TaskWithoutACourseListSaysSoAndReportsNothingDone) {
  const std::string noList = "未获取到课程列表,请在浏览器中打开 " + context().settings.siteAddress +
                             " 的培训课程页面后再开始任务";
  const std::string nothingToDo =
      "任务完成,观看达标 0 门,提交练习 0 次,已做过跳过 0 门,放弃 0 门,练习未确认 0 门";
  struct Case {
    std::string list;
    bool projectPage;
    std::string said;
  };
  std::vector<Case> cases;
  for (bool projectPage : {false, true}) {
    for (const std::string list : {"", "not json", "{}", "[]", R"({"data":{}})",
                                   R"({"data":{"data":"x","list":7}})", "null"}) {
      cases.push_back({list, projectPage, noList});
    }
  }
  // An empty list is a training with nothing left to do.
  cases.push_back({R"({"data":{"list":[]}})", false, nothingToDo});
  cases.push_back({R"({"data":{"data":[]}})", true, nothingToDo});
  // Each mode reads its own list.
  cases.push_back({R"({"data":{"list":[]}})", true, noList});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list + (c.projectPage ? " on a project page" : " in list mode"));
    Harness& harness = NewHarness();
    AppContext& context = *harness.context;
    context.study.Set(&StudyState::courseListJson, c.list);
    context.startedOnProjectPage = c.projectPage;
    context.taskRunning = 1;
    context.window.SetStartEnabled(false);
    RunStudyTask(context);
    EXPECT_THAT(LogMessagesInOrder(context.window), ElementsAre("开始执行任务", c.said));
    EXPECT_THAT(harness.browser->Navigations(), ElementsAre());
    EXPECT_EQ(context.taskRunning, 0);
    EXPECT_EQ(context.window.StatusText(), "已停止");
    EXPECT_TRUE(context.window.StartEnabled());
  }
}

}  // namespace
}  // namespace autostudy::test
