// A short generated training walked by the real program while the demo platform misbehaves:
// each fault must leave the training completed, judged from the platform's records, with no
// practice submitted before its video had reached the target.

#include <gtest/gtest.h>

#include "e2e_support.h"

namespace autostudy::e2e {
namespace {

constexpr int kCourses = 2;
constexpr int kFirstCourse = 5001;

struct FaultRun {
  const char* name;
  std::vector<std::string> serverArgs;
  std::vector<std::string> driverArgs;
  std::string expectedLine;  // UTF-8; a line of the recovery the log must show, or empty
};

class FaultsTest : public ::testing::TestWithParam<FaultRun> {};

TEST_P(FaultsTest, TrainingCompletesWithEveryVideoCreditedBeforeItsPractice) {
  const FaultRun& run = GetParam();
  ASSERT_FALSE(TestCertificates().empty());
  TempDirectory work;
  std::vector<std::string> serverArgs{
      "--site-port",     "0", "--update-port", "0",
      "--track-seconds", "3", "--courses",     std::to_string(kCourses)};
  serverArgs.insert(serverArgs.end(), run.serverArgs.begin(), run.serverArgs.end());
  DemoServerProcess server(work.Path(), TestCertificates(), serverArgs);
  ASSERT_TRUE(server.Ready()) << server.Output();

  std::vector<std::string> args{"--site",
                                server.SiteAddress(),
                                "--update-service",
                                server.UpdateAddress(),
                                "--ca-file",
                                TestCertificates() / "ca.pem",
                                "--navigate",
                                SignInAddress(server.SiteAddress(), "dora", "usercenter%2Findex"),
                                "--start",
                                "--timeout",
                                "300"};
  args.insert(args.end(), run.driverArgs.begin(), run.driverArgs.end());
  const DriverRun driver =
      RunDriver(MakeProgramDirectory(work.Path()), args, std::chrono::seconds(330));
  ASSERT_EQ(driver.exitCode, 0) << driver.errors << driver.output;

  const QJsonObject summary = server.Summary();
  for (int id = kFirstCourse; id < kFirstCourse + kCourses; ++id) {
    const CourseSummary course = FindCourse(summary, "dora", id);
    ASSERT_TRUE(course.found) << id;
    EXPECT_GE(course.watchedPercent, course.targetPercent) << id << driver.output;
    EXPECT_GE(course.practiceSubmitted, 1) << id << driver.output;
    EXPECT_EQ(course.submittedBeforeTarget, 0) << id << driver.output;
    EXPECT_EQ(course.score, "100") << id << driver.output;
  }
  if (!run.expectedLine.empty()) {
    EXPECT_NE(driver.output.find(run.expectedLine), std::string::npos) << driver.output;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Demo, FaultsTest,
    ::testing::Values(
        FaultRun{"OutageAsTheNextVideoOpens", {"--outage", "2:0:20"}, {}, ""},
        FaultRun{"OutageMidVideo", {"--outage", "1:1500:20"}, {}, ""},
        FaultRun{"ApiErrorsMidVideo", {"--api-errors", "1:1000:15"}, {}, ""},
        FaultRun{"SessionExpires",
                 {"--expire-sessions", "2"},
                 {"--sign-in-after-log", Utf8(u8"登录已过期")},
                 Utf8(u8"已重新登录,继续学习当前课程")},
        FaultRun{"FirstMediaRequest404",
                 {"--media-404", "1"},
                 {},
                 Utf8(u8"视频播放出错(错误代码 4),5秒后重新加载页面")},
        FaultRun{"MediaStalls", {"--stall-media", "1:40"}, {}, ""},
        FaultRun{"SlowPages", {"--page-delay", "500-2000", "--slow-html", "1000"}, {}, ""}),
    [](const ::testing::TestParamInfo<FaultRun>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace autostudy::e2e
