// The same short training on sites that do things their own way: other success codes, a
// progress line that shows a template, progress recorded by a heartbeat minutes apart, a second
// video that fails, and a slow, far-away network (late progress data: e2e_pages_test). Each must
// complete, judged from the platform's records, without a reload that the site did not cause.

#include "short_training.h"

namespace autostudy::e2e {
namespace {

struct Convention {
  const char* name;
  std::vector<std::string> serverSwitches;
  std::vector<std::string> linkSwitches;  // empty: no slow network
  int courses;
  int trackSeconds;
};

class ConventionsTest : public ShortTrainingTest,
                        public ::testing::WithParamInterface<Convention> {};

TEST_P(ConventionsTest, TrainingCompletesWithoutReloadsTheSiteDidNotCause) {
  const Convention& convention = GetParam();
  StartServer(convention.serverSwitches, convention.courses, convention.trackSeconds);
  if (!convention.linkSwitches.empty()) SlowDownTheLine(convention.linkSwitches);
  const DriverRun driver = Walk();
  ASSERT_EQ(driver.exitCode, 0) << driver.errors << driver.output;
  ExpectCompleted(driver.output);
  EXPECT_EQ(driver.output.find(Utf8(u8"秒后重新加载页面")), std::string::npos) << driver.output;
  // Each course's video page: opened, loaded afresh to confirm the credit, and once more to
  // confirm the practice.
  const QJsonObject summary = server_->Summary();
  for (int id = kFirstGeneratedCourse; id < kFirstGeneratedCourse + convention.courses; ++id)
    EXPECT_EQ(FindCourse(summary, kUser, id).videoPageLoads, 3) << id << driver.output;
}

INSTANTIATE_TEST_SUITE_P(
    Sites, ConventionsTest,
    ::testing::Values(
        Convention{"OurDemosOwn", {"--no-line-template"}, {}, 2, 3},
        Convention{"SuccessCodeText", {"--https", "--success-code", "0000"}, {}, 2, 3},
        Convention{"NoSuccessCode", {"--https", "--success-code", "none"}, {}, 2, 3},
        Convention{"HeartbeatEverySeventySeconds",
                   {"--https", "--success-code", "0", "--heartbeat", "70"},
                   {},
                   1,
                   20},
        Convention{"IntroClipThatFails", {"--https", "--intro-clip"}, {}, 2, 3},
        Convention{"RoundTrip200ms", kOtherSite, {"--rtt", "200", "--jitter", "20"}, 2, 3},
        Convention{"RoundTrip600msAt1Mbit",
                   kOtherSite,
                   {"--rtt", "600", "--jitter", "50", "--rate", "1000"},
                   2,
                   3}),
    [](const ::testing::TestParamInfo<Convention>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace autostudy::e2e
