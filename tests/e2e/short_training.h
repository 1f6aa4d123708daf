#pragma once

// A short generated training walked by the real program while the demo platform plays another
// site's conventions or misbehaves, judged from the platform's own records: every course not
// given up watched to its target before its practice, the practice recorded with every answer
// right and never submitted empty; every course given up named in the log.

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "e2e_support.h"

namespace autostudy::e2e {

inline constexpr int kFirstGeneratedCourse = 5001;
inline constexpr char kUser[] = "dora";

class ShortTrainingTest : public ::testing::Test {
 protected:
  // The demo platform serving courses generated courses of trackSeconds-long videos; with 0
  // courses its own demo training, whose courses to walk the test names in courseIds_.
  void StartServer(std::vector<std::string> switches, int courses = 2, int trackSeconds = 3) {
    ASSERT_FALSE(TestCertificates().empty());
    courseIds_.clear();
    for (int id = kFirstGeneratedCourse; id < kFirstGeneratedCourse + courses; ++id)
      courseIds_.push_back(id);
    std::vector<std::string> args{
        "--site-port", "0", "--update-port", "0", "--track-seconds", std::to_string(trackSeconds)};
    if (courses > 0) args.insert(args.end(), {"--courses", std::to_string(courses)});
    args.insert(args.end(), switches.begin(), switches.end());
    server_.emplace(work_.Path(), TestCertificates(), args);
    ASSERT_TRUE(server_->Ready()) << server_->Output();
    site_ = server_->SiteAddress();
  }

  // From now on the program reaches the site through a slow network shaped by linkSwitches.
  void SlowDownTheLine(std::vector<std::string> linkSwitches) {
    link_.emplace(work_.Path(), server_->SitePort(), std::move(linkSwitches));
    ASSERT_TRUE(link_->Ready()) << link_->Output();
    site_ = server_->SiteScheme() + "://127.0.0.1:" + std::to_string(link_->Port()) + "/";
  }

  // The driver's arguments: sign in as the user, start the task on the start page.
  std::vector<std::string> DriverArgs(std::vector<std::string> extra = {},
                                      int timeoutSeconds = 600) const {
    std::vector<std::string> args{"--site",
                                  site_,
                                  "--update-service",
                                  server_->UpdateAddress(),
                                  "--ca-file",
                                  TestCertificates() / "ca.pem",
                                  "--navigate",
                                  SignInAddress(signInSite_.empty() ? site_ : signInSite_, kUser,
                                                startPage_, server_->SignInPath()),
                                  "--start",
                                  "--timeout",
                                  std::to_string(timeoutSeconds)};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  }

  std::filesystem::path Programs() {
    if (programs_.empty()) programs_ = MakeProgramDirectory(work_.Path());
    return programs_;
  }

  DriverRun Walk(std::vector<std::string> extra = {}, int timeoutSeconds = 600) {
    return RunDriver(Programs(), DriverArgs(std::move(extra), timeoutSeconds),
                     std::chrono::seconds(timeoutSeconds + 30));
  }

  // Judged from the platform's records; log is the activity log, shown when something fails.
  void ExpectCompleted(const std::string& log, const std::set<int>& givenUp = {}) {
    const QJsonObject summary = server_->Summary();
    ASSERT_FALSE(summary.isEmpty());
    for (int id : courseIds_) {
      SCOPED_TRACE("course " + std::to_string(id));
      const CourseSummary course = FindCourse(summary, kUser, id);
      ASSERT_TRUE(course.found);
      EXPECT_EQ(course.submittedBeforeTarget, 0) << log;
      EXPECT_EQ(course.emptySubmissions, 0) << log;
      if (givenUp.count(id)) {
        EXPECT_NE(log.find(" (cId " + std::to_string(id) + "): "), std::string::npos) << log;
        continue;
      }
      EXPECT_GE(course.watchedPercent, course.targetPercent) << log;
      EXPECT_EQ(course.practiceSubmitted, 1) << log;
      EXPECT_EQ(course.score, "100") << log;
    }
    const std::string closing = Utf8(u8"任务完成,观看达标 ");
    EXPECT_NE(log.find(closing), std::string::npos) << log;
    EXPECT_NE(log.find(Utf8(u8",放弃 ") + std::to_string(givenUp.size()) + Utf8(u8" 门")),
              std::string::npos)
        << log;
  }

  TempDirectory work_;
  std::optional<DemoServerProcess> server_;
  std::optional<SlowLinkProcess> link_;
  std::string site_;
  // Where the driver signs in, when not at site_ (a single-page site's address ends in "#/").
  std::string signInSite_;
  std::string startPage_ = "usercenter%2Findex";  // the page the task starts from, encoded
  std::vector<int> courseIds_;                    // the courses the walk must complete

 private:
  std::filesystem::path programs_;
};

}  // namespace autostudy::e2e
