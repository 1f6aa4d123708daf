// The same short training on sites whose pages behave as real ones do: a single-page site whose
// old page lingers after each route change, a real player that plays under the page's prompts
// while the page pauses it again, a security check that a person solves after 90 s, and
// progress data that comes 30 s late with the video's source. Judged from the platform's
// records: each course watched to its target and its practice recorded, as by a careful user:
// few presses of play, no false finish, no reload, the video still while the check is open.

#include <chrono>
#include <iostream>

#include "short_training.h"

namespace autostudy::e2e {
namespace {

// Presses of play a course may take: one per pause the page made, a few pauses per course.
constexpr int kFewPlayStarts = 8;
constexpr int kMostPlayStartsInOneSecond = 2;
// How long the person at the window takes to solve the security check.
constexpr char kSolveAfterSeconds[] = "90";
constexpr int kDriverTimeout = 300;

struct Site {
  const char* name;
  std::vector<std::string> serverSwitches;
  std::vector<std::string> driverSwitches;
  int courses;  // 0: the demo training's project 301 (a prompt in its first course)
  int trackSeconds;
  bool singlePage;
  bool personCheck;
};

class PagesTest : public ShortTrainingTest, public ::testing::WithParamInterface<Site> {
 protected:
  // Figures for the people who tune the program, whether the run passes or not.
  void PrintFigures(const std::string& log, std::chrono::seconds took) {
    auto count = [&log](const std::string& text) {
      int found = 0;
      for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
        ++found;
      return found;
    };
    const QJsonObject summary = server_->Summary();
    std::cout << "figures " << GetParam().name << ": seconds=" << took.count()
              << " false-finishes=" << count(Utf8(u8"未达标,继续观看"))
              << " reloads=" << count(Utf8(u8"秒后重新加载页面"));
    for (int id : courseIds_) {
      const CourseSummary course = FindCourse(summary, kUser, id);
      std::cout << " | " << id << ": play-starts=" << course.playStarts
                << " most-per-second=" << course.mostPlayStartsInOneSecond
                << " video-pages=" << course.videoPageLoads << " too-fast=" << course.tooFastReports
                << " checks=" << course.personChecksSolved << "/" << course.personChecksShown
                << " advanced-ms=" << course.advancedDuringPersonCheckMs;
    }
    std::cout << std::endl;
  }
};

TEST_P(PagesTest, TrainingCompletesWithoutFightingThePage) {
  const Site& site = GetParam();
  std::vector<std::string> switches = kOtherSite;
  switches.insert(switches.end(), site.serverSwitches.begin(), site.serverSwitches.end());
  StartServer(switches, site.courses, site.trackSeconds);
  if (site.courses == 0) {
    courseIds_ = {4101, 4103};  // 4102 was done before
    startPage_ = "usercenter%2FprojectDtail%3FprojectId%3D301%26trainingId%3D2024";
  }
  if (site.singlePage) {
    // The program is given the site's address with its routes; signing in is the server's.
    signInSite_ = site_;
    site_ += "#/";
  }
  const auto began = std::chrono::steady_clock::now();
  const DriverRun driver = Walk(site.driverSwitches, kDriverTimeout);
  PrintFigures(driver.output, std::chrono::duration_cast<std::chrono::seconds>(
                                  std::chrono::steady_clock::now() - began));
  ASSERT_EQ(driver.exitCode, 0) << driver.errors << driver.output;
  ExpectCompleted(driver.output);
  EXPECT_EQ(driver.output.find(Utf8(u8"未达标,继续观看")), std::string::npos) << driver.output;
  EXPECT_EQ(driver.output.find(Utf8(u8"秒后重新加载页面")), std::string::npos) << driver.output;
  const QJsonObject summary = server_->Summary();
  for (int id : courseIds_) {
    SCOPED_TRACE("course " + std::to_string(id));
    const CourseSummary course = FindCourse(summary, kUser, id);
    EXPECT_LE(course.playStarts, kFewPlayStarts);
    EXPECT_LE(course.mostPlayStartsInOneSecond, kMostPlayStartsInOneSecond);
    EXPECT_EQ(course.tooFastReports, 0);
    // Opened, loaded afresh to confirm the credit, and once more to confirm the practice.
    EXPECT_LE(course.videoPageLoads, 3);
    if (site.personCheck) {
      EXPECT_EQ(course.personChecksSolved, 1);
      EXPECT_EQ(course.personChecksShown, 1) << "no reload while the check was open";
      EXPECT_LT(course.advancedDuringPersonCheckMs, 500) << "the video moved behind the check";
    }
  }
  if (site.personCheck) {
    const std::string askForPerson = Utf8(u8"页面需要人工操作,请在浏览器中完成后将自动继续");
    const size_t asked = driver.output.find(askForPerson);
    EXPECT_NE(asked, std::string::npos) << driver.output;
    EXPECT_EQ(driver.output.find(askForPerson, asked + 1), std::string::npos) << "said once";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Sites, PagesTest,
    ::testing::Values(
        // The others' measure: the same training on pages without these habits.
        Site{"OtherSiteAsIs", {}, {}, 2, 3, false, false},
        Site{"SinglePageLingeringThreeSeconds", {"--single-page", "3000"}, {}, 2, 3, true, false},
        Site{"RealPlayerUnderThePagesPrompt", {"--real-player"}, {}, 0, 2, false, false},
        Site{"PersonCheckSolvedAfter90s",
             {"--real-player", "--person-check", "4"},
             {"--solve-person-check-after", kSolveAfterSeconds},
             1,
             10,
             false,
             true},
        Site{"ProgressDataThirtySecondsLate", {"--progress-delay", "30"}, {}, 1, 3, false, false}),
    [](const ::testing::TestParamInfo<Site>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace autostudy::e2e
