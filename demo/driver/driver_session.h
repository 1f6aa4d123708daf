#pragma once

// What the driver does inside the running main program, on the GUI thread: print the activity
// log as it grows, open the requested page, click "开始任务" once the page has delivered its
// courses, optionally stop the task once and start it again, and end with the task.

#include <QObject>
#include <atomic>
#include <chrono>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>

#include "demo/driver/driver_options.h"
#include "demo/driver/log_follower.h"

class QTimer;

namespace autostudy {
struct AppContext;
class MainWindowView;
}  // namespace autostudy

namespace autostudy::driver {

// Where a driver run stands; the time-out message names it.
enum class DriverPhase { kStartingUp, kFollowingLog, kAwaitingCourses, kTaskRunning };
// UTF-8.
std::string DescribePhase(DriverPhase phase);

class DriverSession final : public QObject {
 public:
  // end receives the exit code and a message for stderr (empty on success); it does not return.
  DriverSession(DriverOptions options, AppContext& context, MainWindowView& view, std::ostream& out,
                std::atomic<DriverPhase>& phase, std::function<void(int, const std::string&)> end);

  // Start-up has finished: take over.
  void Begin();

 private:
  void Poll();
  // Prints the new log lines; returns them (GBK) for the caller to look at.
  std::vector<std::string> PrintNewLines();
  void OpenPage(const std::string& address);
  void ClickStart();
  bool ClickButton(const char* name);
  // Solves the site's security check once it has shown for the time asked for.
  void SolvePersonCheckWhenDue(std::chrono::steady_clock::time_point now);

  const DriverOptions options_;
  // The page that delivers the courses: the one asked for, or the start page (GBK).
  const std::string coursePageAddress_;
  std::string stopAfterLog_;    // GBK, like the log; emptied once the stop has been clicked
  std::string signInAfterLog_;  // GBK; emptied once signed in again
  AppContext& context_;
  MainWindowView& view_;
  std::ostream& out_;
  std::atomic<DriverPhase>& phase_;
  const std::function<void(int, const std::string&)> end_;
  LogFollower follower_;
  QTimer* pollTimer_;
  // Browser calls on the GUI thread wait in a nested event loop, where the timer fires again.
  bool polling_ = false;
  bool stopClicked_ = false;
  // When the user signs in again, once the sign-in line has shown.
  std::optional<std::chrono::steady_clock::time_point> signInDue_;
  // When the security check waiting to be solved first showed.
  std::optional<std::chrono::steady_clock::time_point> personCheckSeen_;
};

}  // namespace autostudy::driver
