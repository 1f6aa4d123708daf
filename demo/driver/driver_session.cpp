#include "demo/driver/driver_session.h"

#include <QPushButton>
#include <QTimer>
#include <iostream>

#include "appcore/app_context.h"
#include "platform/codepage.h"
#include "platform/utf8_literal.h"
#include "qtbridge/qt_text.h"
#include "shell/main_window_view.h"

namespace autostudy::driver {

namespace {

constexpr int kPollMilliseconds = 250;
// The capture logs this once the page's course list has been stored.
constexpr char kCoursesCollected[] = "课程已收集完成";
// The slider of the demo site's security check, which the program itself does not know.
constexpr char kPersonCheckHandle[] = ".verify-handle";

using platform::Utf8;

// An empty text is found in any line, so Poll checks the two option texts for emptiness before
// calling this.
bool AnyLineHolds(const std::vector<std::string>& lines, const std::string& text) {
  for (const std::string& line : lines) {
    if (line.find(text) != std::string::npos) return true;
  }
  return false;
}

}  // namespace

std::string DescribePhase(DriverPhase phase) {
  switch (phase) {
    case DriverPhase::kStartingUp:
      return "start-up has not finished";
    case DriverPhase::kFollowingLog:
      return "no task was asked for";
    case DriverPhase::kAwaitingCourses:
      return Utf8(
          u8"the page has not delivered its course list (no \"课程已收集完成\" in the log)");
    case DriverPhase::kTaskRunning:
      return "the task has not ended";
  }
  return {};
}

DriverSession::DriverSession(DriverOptions options, AppContext& context, MainWindowView& view,
                             std::ostream& out, std::atomic<DriverPhase>& phase,
                             std::function<void(int, const std::string&)> end)
    : options_(std::move(options)),
      coursePageAddress_(options_.navigateAddress.empty()
                             ? context.settings.siteAddress + "usercenter/index"
                             : platform::Utf8ToGbk(options_.navigateAddress)),
      stopAfterLog_(platform::Utf8ToGbk(options_.stopAfterLog)),
      signInAfterLog_(platform::Utf8ToGbk(options_.signInAfterLog)),
      context_(context),
      view_(view),
      out_(out),
      phase_(phase),
      end_(std::move(end)),
      pollTimer_(new QTimer(this)) {
  pollTimer_->setInterval(kPollMilliseconds);
  connect(pollTimer_, &QTimer::timeout, this, [this] { Poll(); });
}

void DriverSession::Begin() {
  // The timer is not started on this path, so the start-up lines have to be printed here.
  if (dynamic_cast<browser::PlaceholderBrowser*>(context_.browser.Get().get())) {
    PrintNewLines();
    end_(1, "the browser did not open (the kit WebView2Plus.dll could not be deployed or started)");
    return;
  }
  phase_ = options_.start ? DriverPhase::kAwaitingCourses : DriverPhase::kFollowingLog;
  // Without an address of its own the driver waits for the start page, which has been loading
  // since start-up: its course list may already be in the log.
  if (!options_.navigateAddress.empty()) OpenPage(coursePageAddress_);
  pollTimer_->start();
  Poll();
}

void DriverSession::Poll() {
  if (polling_) return;
  polling_ = true;
  // Read before the log: the task writes its last line before it clears the flag.
  const bool taskRunning = context_.taskRunning.load() != 0;
  const std::vector<std::string> lines = PrintNewLines();
  if (phase_ == DriverPhase::kAwaitingCourses && AnyLineHolds(lines, kCoursesCollected)) {
    ClickStart();
  } else if (phase_ == DriverPhase::kTaskRunning) {
    const auto now = std::chrono::steady_clock::now();
    if (!signInAfterLog_.empty() && AnyLineHolds(lines, signInAfterLog_)) {
      signInAfterLog_.clear();
      signInDue_ = now + std::chrono::seconds(options_.signInDelaySeconds);
    }
    if (options_.solvePersonCheckAfterSeconds > 0) SolvePersonCheckWhenDue(now);
    if (signInDue_ && now >= *signInDue_) {
      std::cerr << "autostudy-driver: signing in again" << std::endl;
      signInDue_.reset();
      OpenPage(coursePageAddress_);
    } else if (!stopAfterLog_.empty() && AnyLineHolds(lines, stopAfterLog_)) {
      std::cerr << Utf8(u8"autostudy-driver: clicking \"中止任务\"") << std::endl;
      stopAfterLog_.clear();
      stopClicked_ = ClickButton("超级按钮_结束");
    } else if (!taskRunning && stopClicked_) {
      // The stop emptied the captured courses: the page must deliver them again.
      stopClicked_ = false;
      phase_ = DriverPhase::kAwaitingCourses;
      OpenPage(coursePageAddress_);
    } else if (!taskRunning) {
      end_(0, "");
    }
  }
  polling_ = false;
}

std::vector<std::string> DriverSession::PrintNewLines() {
  std::vector<std::string> lines = follower_.NewLines(context_.window.LogText());
  for (const std::string& line : lines) out_ << platform::GbkToUtf8(line) << '\n';
  out_.flush();
  return lines;
}

void DriverSession::OpenPage(const std::string& address) {
  // Only a course list that arrives after this navigation counts.
  PrintNewLines();
  std::cerr << "autostudy-driver: opening " << platform::GbkToUtf8(address) << std::endl;
  context_.browser->Navigate(address);
}

void DriverSession::ClickStart() {
  std::cerr << Utf8(u8"autostudy-driver: clicking \"开始任务\"") << std::endl;
  phase_ = DriverPhase::kTaskRunning;
  // The flag is read as soon as click() returns, so the click handler must have set it by then.
  if (ClickButton("超级按钮_开始") && context_.taskRunning.load() == 0)
    end_(1, "the start button did not start a task");
}

void DriverSession::SolvePersonCheckWhenDue(std::chrono::steady_clock::time_point now) {
  // The time counts from the first sight: a page loaded again shows the same check again.
  const bool shown = context_.browser->CountElements(kPersonCheckHandle) > 0;
  if (!personCheckSeen_) {
    if (shown) personCheckSeen_ = now;
    return;
  }
  if (!shown ||
      now < *personCheckSeen_ + std::chrono::seconds(options_.solvePersonCheckAfterSeconds))
    return;
  std::cerr << "autostudy-driver: solving the security check" << std::endl;
  context_.browser->ClickElement(kPersonCheckHandle);
  personCheckSeen_.reset();
}

// True means the button was found, not that anything happened: click() does nothing on a disabled
// button.
bool DriverSession::ClickButton(const char* name) {
  auto* button = view_.findChild<QPushButton*>(qtbridge::ToQString(name));
  if (!button) {
    end_(1, "the main window has no button " + platform::GbkToUtf8(name));
    return false;
  }
  button->click();
  return true;
}

}  // namespace autostudy::driver
