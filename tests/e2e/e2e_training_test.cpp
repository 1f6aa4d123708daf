// Whole trainings walked by the real program (through the driver) against the demo platform as
// a site that is not our demo, judged by what the platform recorded: videos watched to their
// targets, practices submitted once with every answer right, and nothing visited that the walk
// must leave alone.

#include <gtest/gtest.h>

#include "e2e_support.h"

namespace autostudy::e2e {
namespace {

constexpr auto kDriverLimit = std::chrono::seconds(270);
// The list walk takes both projects' first totalHour courses; the project page offers them all.
constexpr char kListPage[] = "usercenter%2Findex";
constexpr char kProject301Page[] =
    "usercenter%2FprojectDtail%3FprojectId%3D301%26trainingId%3D2024";

class TrainingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(TestCertificates().empty());
    std::vector<std::string> args{"--site-port", "0", "--update-port", "0", "--track-seconds", "2"};
    args.insert(args.end(), kOtherSite.begin(), kOtherSite.end());
    server_.emplace(work_.Path(), TestCertificates(), args);
    ASSERT_TRUE(server_->Ready()) << server_->Output();
    programs_ = MakeProgramDirectory(work_.Path());
  }

  // The driver signed in as user, on the page next, clicking start; extra flags appended.
  DriverRun Walk(const std::string& user, const std::string& next,
                 std::vector<std::string> extra = {}) {
    std::vector<std::string> args{
        "--site",
        server_->SiteAddress(),
        "--update-service",
        server_->UpdateAddress(),
        "--ca-file",
        TestCertificates() / "ca.pem",
        "--navigate",
        SignInAddress(server_->SiteAddress(), user, next, server_->SignInPath()),
        "--start",
        "--timeout",
        "240"};
    args.insert(args.end(), extra.begin(), extra.end());
    return RunDriver(programs_, args, kDriverLimit);
  }

  // Every course in courseIds watched to its target and its practice submitted exactly once,
  // all answers right.
  void ExpectCompleted(const QJsonObject& summary, const std::string& user,
                       std::initializer_list<int> courseIds) {
    for (int id : courseIds) {
      const CourseSummary course = FindCourse(summary, user, id);
      ASSERT_TRUE(course.found) << id;
      EXPECT_GE(course.watchedPercent, course.targetPercent) << id;
      EXPECT_EQ(course.practiceSubmitted, 1) << id;
      EXPECT_EQ(course.answersTotal, 5) << id;
      EXPECT_EQ(course.answersRight, 5) << id;
      EXPECT_EQ(course.score, "100") << id;
    }
  }

  // The course done in an earlier session: its practice is not submitted again.
  void ExpectDoneBeforeLeftAlone(const QJsonObject& summary, const std::string& user) {
    const CourseSummary done = FindCourse(summary, user, 4102);
    EXPECT_EQ(done.practiceSubmitted, 0);
    EXPECT_EQ(done.score, "100");
  }

  void ExpectUntouched(const QJsonObject& summary, const std::string& user,
                       std::initializer_list<int> courseIds) {
    for (int id : courseIds) {
      const CourseSummary course = FindCourse(summary, user, id);
      ASSERT_TRUE(course.found) << id;
      EXPECT_EQ(course.watchedPercent, 0) << id;
      EXPECT_EQ(course.practiceSubmitted, 0) << id;
    }
  }

  TempDirectory work_;
  std::optional<DemoServerProcess> server_;
  std::filesystem::path programs_;
};

TEST_F(TrainingTest, ListModeWalksTheWholeTraining) {
  const DriverRun run = Walk("alice", kListPage);
  ASSERT_EQ(run.exitCode, 0) << run.errors << run.output;

  const QJsonObject summary = server_->Summary();
  ExpectCompleted(summary, "alice", {4101, 4103, 4201, 4202});
  ExpectDoneBeforeLeftAlone(summary, "alice");
  // Project 302 lists two hours: its third course is not part of the list walk.
  ExpectUntouched(summary, "alice", {4203});
  EXPECT_EQ(UnknownCourseVisits(summary, "alice"), 0);

  EXPECT_NE(run.output.find(Utf8(u8"当前课题已经做过练习题，得分：100")), std::string::npos)
      << run.output;
  EXPECT_EQ(run.output.find(Utf8(u8"任务人工中止")), std::string::npos) << run.output;
}

TEST_F(TrainingTest, ProjectPageModeWalksEveryCourseOfTheProject) {
  const DriverRun run = Walk("bob", kProject301Page);
  ASSERT_EQ(run.exitCode, 0) << run.errors << run.output;

  const QJsonObject summary = server_->Summary();
  ExpectCompleted(summary, "bob", {4101, 4103});
  // Its progress record reports the practice passed: no practice page is opened for it.
  ExpectDoneBeforeLeftAlone(summary, "bob");
  ExpectUntouched(summary, "bob", {4201, 4202, 4203});
  EXPECT_EQ(UnknownCourseVisits(summary, "bob"), 0);
}

TEST_F(TrainingTest, StoppedTaskCompletesTheTrainingAfterANewStart) {
  const DriverRun run = Walk("carol", kListPage, {"--stop-after-log", Utf8(u8"正在观看 4103")});
  ASSERT_EQ(run.exitCode, 0) << run.errors << run.output;

  const size_t stopped = run.output.find(Utf8(u8"任务人工中止,已停止"));
  ASSERT_NE(stopped, std::string::npos) << run.output;
  // The second task began after the first one had stopped.
  EXPECT_NE(run.output.find(Utf8(u8"开始执行任务"), stopped), std::string::npos) << run.output;

  const QJsonObject summary = server_->Summary();
  // 4101 was finished before the stop; the new walk finds it done and does not submit again.
  ExpectCompleted(summary, "carol", {4101, 4103, 4201, 4202});
  ExpectDoneBeforeLeftAlone(summary, "carol");
  ExpectUntouched(summary, "carol", {4203});
}

// A run in which no task ends by itself must not look like a success to a script.
TEST_F(TrainingTest, DriverFailsClearlyWhenNoTaskRuns) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    int exitCode;
    std::string reason;
  };
  const Case cases[] = {
      {"update service unreachable",
       {"--site", server_->SiteAddress(), "--update-service", "https://127.0.0.1:1/", "--start"},
       3,
       "ended during start-up"},
      {"page without a course list",
       {"--site", server_->SiteAddress(), "--update-service", server_->UpdateAddress(), "--ca-file",
        TestCertificates() / "ca.pem", "--navigate", server_->SiteAddress() + "no-such-page",
        "--start", "--timeout", "10"},
       1,
       "timed out after 10 s: the page has not delivered its course list"},
  };
  for (const Case& test : cases) {
    const DriverRun run = RunDriver(programs_, test.args, std::chrono::seconds(60));
    EXPECT_EQ(run.exitCode, test.exitCode) << test.what << "\n" << run.errors;
    EXPECT_NE(run.errors.find(test.reason), std::string::npos) << test.what << "\n" << run.errors;
    EXPECT_EQ(run.output.find(Utf8(u8"开始执行任务")), std::string::npos) << test.what;
  }
}

}  // namespace
}  // namespace autostudy::e2e
