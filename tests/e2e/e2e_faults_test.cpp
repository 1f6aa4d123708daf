// A short generated training walked by the real program while a site that is not our demo
// misbehaves: each fault must leave the training completed, judged from the platform's records,
// or the course the fault ruins for good given up and named while the rest completes.

#include "short_training.h"

namespace autostudy::e2e {
namespace {

struct FaultRun {
  const char* name;
  std::vector<std::string> serverSwitches;
  std::vector<std::string> driverArgs;
  std::string expectedLine;  // UTF-8; a line the log must show, or empty
  std::set<int> givenUp;     // courses the fault ruins for good
};

class FaultsTest : public ShortTrainingTest, public ::testing::WithParamInterface<FaultRun> {};

TEST_P(FaultsTest, TrainingCompletesAndOnlyARuinedCourseIsGivenUp) {
  const FaultRun& run = GetParam();
  std::vector<std::string> switches = kOtherSite;
  switches.insert(switches.end(), run.serverSwitches.begin(), run.serverSwitches.end());
  StartServer(switches);
  const DriverRun driver = Walk(run.driverArgs);
  ASSERT_EQ(driver.exitCode, 0) << driver.errors << driver.output;
  ExpectCompleted(driver.output, run.givenUp);
  if (!run.expectedLine.empty()) {
    EXPECT_NE(driver.output.find(run.expectedLine), std::string::npos) << driver.output;
  }
  // While the sign-in page waits for the user, no page is reloaded.
  const size_t expired = driver.output.find(Utf8(u8"登录已过期"));
  if (expired != std::string::npos) {
    const std::string waiting =
        driver.output.substr(expired, driver.output.find(Utf8(u8"已重新登录"), expired) - expired);
    EXPECT_EQ(waiting.find(Utf8(u8"重新加载页面")), std::string::npos) << driver.output;
  }
}

INSTANTIATE_TEST_SUITE_P(
    OtherSite, FaultsTest,
    ::testing::Values(
        FaultRun{"Clean", {}, {}, Utf8(u8"平台已记录练习,得分：100"), {}},
        FaultRun{"OutageAsTheNextVideoOpens", {"--outage", "2:0:20"}, {}, "", {}},
        FaultRun{"OutageMidVideo", {"--outage", "1:1500:20"}, {}, "", {}},
        FaultRun{"ApiErrorsMidVideo", {"--api-errors", "1:1000:15"}, {}, "", {}},
        // The user comes back to the window 45 s later: nothing may have wiped the sign-in form.
        FaultRun{"SessionExpires",
                 {"--expire-sessions", "2"},
                 {"--sign-in-after-log", Utf8(u8"登录已过期"), "--sign-in-delay", "45"},
                 Utf8(u8"已重新登录,继续学习当前课程"),
                 {}},
        FaultRun{"FirstMediaRequest404",
                 {"--media-404", "1"},
                 {},
                 Utf8(u8"视频播放出错(错误代码 4),5秒后重新加载页面"),
                 {}},
        FaultRun{"MediaStalls", {"--stall-media", "1:40"}, {}, "", {}},
        FaultRun{"SlowPages", {"--page-delay", "500-2000", "--slow-html", "1000"}, {}, "", {}},
        FaultRun{"PracticeClosedForGood",
                 {"--practice-closed", "1"},
                 {},
                 Utf8(u8"跳过本课程,继续下一课程"),
                 {kFirstGeneratedCourse}},
        // Three lost in a row: the browser itself resends a request that died unanswered on a
        // reused connection, here up to twice.
        FaultRun{"SubmissionsLost",
                 {"--lose-submissions", "1:3"},
                 {},
                 Utf8(u8"平台没有本次练习的记录"),
                 {}},
        FaultRun{"AnswersAfterTheQuestions", {"--answers-delay", "4000"}, {}, "", {}}),
    [](const ::testing::TestParamInfo<FaultRun>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace autostudy::e2e
