// A program that is frozen or killed in the middle of a course loses nothing: the training
// completes, judged from the platform's records, and no practice is submitted twice.

#include <signal.h>

#include <chrono>
#include <thread>

#include "short_training.h"

namespace autostudy::e2e {
namespace {

constexpr auto kWalkLimit = std::chrono::seconds(600);

class InterruptedTest : public ShortTrainingTest {
 protected:
  // Starts the driver and waits until the log shows line (UTF-8).
  void StartUntil(const std::string& line) {
    driver_.emplace(Programs(), DriverArgs());
    ASSERT_TRUE(WaitUntil(std::chrono::seconds(120),
                          [&] { return driver_->Output().find(line) != std::string::npos; }))
        << driver_->Errors() << driver_->Output();
  }

  std::optional<DriverProcess> driver_;
};

TEST_F(InterruptedTest, FrozenForTwoMinutesMidVideoTheTrainingStillCompletes) {
  StartServer(kOtherSite, 2, 20);
  StartUntil(Utf8(u8"正在观看 ") + std::to_string(kFirstGeneratedCourse));
  driver_->Process().SignalGroup(SIGSTOP);
  std::this_thread::sleep_for(std::chrono::seconds(120));
  driver_->Process().SignalGroup(SIGCONT);
  ASSERT_EQ(driver_->Process().WaitForExit(kWalkLimit), 0)
      << driver_->Errors() << driver_->Output();
  ExpectCompleted(driver_->Output());
}

TEST_F(InterruptedTest, KilledMidCourseAndStartedAgainTheTrainingCompletes) {
  StartServer(kOtherSite, 2, 3);
  // Killed once the first course's practice has been submitted, before it was confirmed.
  StartUntil(Utf8(u8"正在确认平台已记录练习"));
  driver_->Process().KillGroup();
  ASSERT_TRUE(driver_->Process().WaitForExit(std::chrono::seconds(10)) == std::nullopt);
  const std::string first = driver_->Output();

  driver_.emplace(Programs(), DriverArgs());
  ASSERT_EQ(driver_->Process().WaitForExit(kWalkLimit), 0)
      << driver_->Errors() << driver_->Output();
  // The course done before the kill is found done; nothing is submitted twice.
  ExpectCompleted(driver_->Output());
  EXPECT_NE(driver_->Output().find(Utf8(u8"当前课题已经做过练习题，得分：100")), std::string::npos)
      << first << driver_->Output();
}

}  // namespace
}  // namespace autostudy::e2e
