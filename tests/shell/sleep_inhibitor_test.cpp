// The sleep inhibitor against stand-ins for the desktop's services on buses of the suite's own:
// one dbus-daemon as the session bus, one as the system bus, and the services as a separate
// program that records every take and release.

#include "shell/sleep_inhibitor.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

#include "appcore/activity_log.h"
#include "context_fixture.h"
#include "piped_process.h"
#include "private_bus.h"
#include "process_events.h"
#include "qtbridge/qt_text.h"
#include "shell/task_control.h"

namespace autostudy::test {
namespace {

using testsupport::PipedProcess;
using testsupport::PrivateBus;
using testsupport::ProcessEventsUntil;

// Both buses start before Qt, so that Qt's session and system buses are these.
class BusesEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    session_ = std::make_unique<PrivateBus>();
    system_ = std::make_unique<PrivateBus>();
    ASSERT_FALSE(session_->Address().empty()) << "dbus-daemon did not start";
    ASSERT_FALSE(system_->Address().empty()) << "dbus-daemon did not start";
    setenv("DBUS_SESSION_BUS_ADDRESS", session_->Address().c_str(), 1);
    setenv("DBUS_SYSTEM_BUS_ADDRESS", system_->Address().c_str(), 1);
    static int argc = 1;
    static char name[] = "shell_inhibitor_test";
    static char* argv[] = {name, nullptr};
    application_ = std::make_unique<QCoreApplication>(argc, argv);
  }
  void TearDown() override {
    application_.reset();
    session_.reset();
    system_.reset();
  }

 private:
  std::unique_ptr<PrivateBus> session_;
  std::unique_ptr<PrivateBus> system_;
  std::unique_ptr<QCoreApplication> application_;
};

const auto* const kBusesEnvironment = ::testing::AddGlobalTestEnvironment(new BusesEnvironment);

const QString kReason = qtbridge::ToQString("正在学习课程");
const std::string kNoInhibitorLine = "无法阻止电脑休眠,学习期间电脑可能进入睡眠";

// The stand-in services named (portal, screensaver, gnome, logind), each on its bus, and what
// they recorded: one list of fields per take or release, without its time.
class StandIns {
 public:
  explicit StandIns(std::vector<std::string> services) {
    services.insert(services.begin(), {AUTOSTUDY_INHIBIT_STANDINS, RecordPath()});
    program_ = std::make_unique<PipedProcess>(services);
  }
  bool Ready() { return program_->ReadLine() == "ready"; }

  std::vector<QStringList> Events() const {
    QFile file(QString::fromStdString(RecordPath()));
    std::vector<QStringList> events;
    if (!file.open(QIODevice::ReadOnly)) return events;
    QList<QByteArray> lines = file.readAll().split('\n');
    lines.removeLast();  // empty, or a line still being written
    for (const QByteArray& line : lines) {
      QStringList fields = QString::fromUtf8(line).split(QLatin1Char('\t'));
      if (fields.size() < 3) continue;
      fields.removeFirst();
      events.push_back(fields);
    }
    return events;
  }
  // The events of one service and kind.
  std::vector<QStringList> Of(const QString& service, const QString& event) const {
    std::vector<QStringList> found;
    for (const QStringList& fields : Events()) {
      if (fields[0] == service && fields[1] == event) found.push_back(fields.mid(2));
    }
    return found;
  }
  // Runs the events until the service has recorded count events of that kind.
  bool AwaitCount(const QString& service, const QString& event, size_t count = 1) const {
    return ProcessEventsUntil([&] { return Of(service, event).size() >= count; });
  }

 private:
  std::string RecordPath() const {
    return folder_.filePath(QStringLiteral("record.tsv")).toStdString();
  }

  QTemporaryDir folder_;
  std::unique_ptr<PipedProcess> program_;
};

// The one line for the log, from the inhibitor's thread.
class Reports {
 public:
  std::function<void(const std::string&)> Sink() {
    return [this](const std::string& line) {
      std::lock_guard lock(mutex_);
      lines_.push_back(line);
    };
  }
  std::vector<std::string> Lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

// What was taken, and the answer that releases it, per way of taking the desktop's inhibitor.
struct SessionWay {
  QString service;
  QString releaseEvent;
  // The recorded Inhibit's values, without the answer at its end.
  QStringList inhibitValues;
};

const SessionWay kPortal{"portal", "close", {"12", kReason}};
const SessionWay kScreenSaver{"screensaver", "uninhibit", {"autostudy", kReason}};
const SessionWay kGnome{"gnome", "uninhibit", {"autostudy", "12", kReason}};

struct OfferCase {
  const char* name;
  std::vector<std::string> services;
  const SessionWay* used;  // null: no service of the session takes it
  bool logind;
};

class OfferTest : public ::testing::TestWithParam<OfferCase> {};

// The first service the desktop offers takes the inhibitor and gets back the same handle or
// cookie; logind's lock is taken beside it where there is one. Only when nobody takes any does
// the log say that the computer may sleep.
TEST_P(OfferTest, FirstServiceOfferedTakesItAndGetsItBack) {
  const OfferCase& c = GetParam();
  StandIns standIns(c.services);
  ASSERT_TRUE(standIns.Ready());
  Reports reports;
  SleepInhibitor inhibitor(reports.Sink());

  inhibitor.Hold();
  if (c.used) {
    ASSERT_TRUE(standIns.AwaitCount(c.used->service, "inhibit"));
  }
  if (c.logind) {
    ASSERT_TRUE(standIns.AwaitCount("logind", "inhibit"));
  }
  if (!c.used && !c.logind) {
    ASSERT_TRUE(ProcessEventsUntil([&] { return !reports.Lines().empty(); }));
    EXPECT_EQ(reports.Lines(), std::vector<std::string>{kNoInhibitorLine});
  }
  QString answer;
  if (c.used) {
    const QStringList taken = standIns.Of(c.used->service, "inhibit").front();
    EXPECT_EQ(taken.mid(0, taken.size() - 1), c.used->inhibitValues);
    answer = taken.back();
  }
  if (c.logind) {
    EXPECT_EQ(standIns.Of("logind", "inhibit").front(),
              QStringList({"idle:sleep", "autostudy", kReason, "block"}));
  }

  inhibitor.Release();
  if (c.used) {
    ASSERT_TRUE(standIns.AwaitCount(c.used->service, c.used->releaseEvent));
    EXPECT_EQ(standIns.Of(c.used->service, c.used->releaseEvent).front(), QStringList{answer});
  }
  if (c.logind) {
    ASSERT_TRUE(standIns.AwaitCount("logind", "closed"));
  }
  // Only the way that took it was asked; whoever took it got it back once.
  for (const SessionWay* way : {&kPortal, &kScreenSaver, &kGnome}) {
    EXPECT_EQ(standIns.Of(way->service, "inhibit").size(), way == c.used ? 1u : 0u)
        << way->service.toStdString();
    EXPECT_TRUE(standIns.Of(way->service, "dropped").empty());
  }
  if (c.used || c.logind) {
    EXPECT_TRUE(reports.Lines().empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Desktops, OfferTest,
    ::testing::Values(
        OfferCase{"Everything", {"portal", "screensaver", "gnome", "logind"}, &kPortal, true},
        OfferCase{"ScreenSaverOnly", {"screensaver"}, &kScreenSaver, false},
        OfferCase{"SessionManagerAndLogind", {"gnome", "logind"}, &kGnome, true},
        OfferCase{"LogindOnly", {"logind"}, nullptr, true},
        OfferCase{"Nothing", {}, nullptr, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Tasks that overlap or end before a service answers leave nothing held and nothing missing.
TEST(SleepInhibitorTest, ReleaseBeforeTheAnswerGivesItBackAndHoldersCount) {
  for (const char* late : {"portal", "logind"}) {
    SCOPED_TRACE(late);
    StandIns standIns({late == std::string("portal") ? "portal:late" : "portal",
                       late == std::string("logind") ? "logind:late" : "logind"});
    ASSERT_TRUE(standIns.Ready());
    Reports reports;
    SleepInhibitor inhibitor(reports.Sink());

    inhibitor.Hold();
    inhibitor.Release();
    ASSERT_TRUE(standIns.AwaitCount("portal", "close"));
    ASSERT_TRUE(standIns.AwaitCount("logind", "closed"));

    // Two holders: the first one's end keeps it held for the second.
    inhibitor.Hold();
    inhibitor.Hold();
    inhibitor.Release();
    ASSERT_TRUE(standIns.AwaitCount("portal", "inhibit", 2));
    ASSERT_TRUE(standIns.AwaitCount("logind", "inhibit", 2));
    inhibitor.Release();
    ASSERT_TRUE(standIns.AwaitCount("portal", "close", 2));
    ASSERT_TRUE(standIns.AwaitCount("logind", "closed", 2));
    EXPECT_EQ(standIns.Of("portal", "inhibit").size(), 2u);
    EXPECT_EQ(standIns.Of("logind", "inhibit").size(), 2u);
    EXPECT_TRUE(reports.Lines().empty());
  }
}

// The buttons with the inhibitor the program wires to them; the task only waits for its end.
class TaskTest : public ContextTest {
 protected:
  void SetUp() override {
    UseFakeBrowser();
    fakeBrowser->SetCurrentAddress(kSite + "usercenter/index");
    context.services.keepAwake = [this](bool working) {
      if (working) {
        inhibitor.Hold();
      } else {
        inhibitor.Release();
        ++tasksEnded;
      }
    };
    context.services.runStudyTask = [this](AppContext& taskContext) {
      ++taskRuns;
      // Bounded, so that a test that never ends the task still ends.
      for (int round = 0; round < 2000 && !taskContext.stopRequested && !walked; ++round) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      taskContext.stopRequested = 0;
      taskContext.taskRunning = 0;
    };
  }

  // The task's thread is done with the inhibitor before it goes.
  void TearDown() override {
    walked = true;
    EXPECT_TRUE(ProcessEventsUntil([&] { return tasksEnded.load() == taskRuns.load(); }));
  }

  std::atomic<bool> walked{false};
  std::atomic<int> taskRuns{0};
  std::atomic<int> tasksEnded{0};
  SleepInhibitor inhibitor{[this](const std::string& line) { AddLogLine(context, line); }};
};

TEST_F(TaskTest, HeldWhileTheTaskRunsAndReleasedWhenItEnds) {
  StandIns standIns({"portal", "logind"});
  ASSERT_TRUE(standIns.Ready());
  const std::function<void()> ends[] = {[this] { walked = true; },
                                        [this] { OnStopClicked(context); }};
  size_t tasks = 0;
  for (const auto& end : ends) {
    walked = false;
    OnStartClicked(context);
    ++tasks;
    ASSERT_TRUE(standIns.AwaitCount("portal", "inhibit", tasks));
    ASSERT_TRUE(standIns.AwaitCount("logind", "inhibit", tasks));
    EXPECT_EQ(standIns.Of("portal", "close").size(), tasks - 1);

    end();
    ASSERT_TRUE(standIns.AwaitCount("portal", "close", tasks));
    ASSERT_TRUE(standIns.AwaitCount("logind", "closed", tasks));
    EXPECT_EQ(context.taskRunning.load(), 0);
  }
  EXPECT_EQ(taskRuns.load(), 2);
}

// Nothing to take it: the task runs all the same, and the log says once what that means.
TEST_F(TaskTest, WithoutAnyServiceTheTaskRunsAndTheLogSaysSo) {
  OnStartClicked(context);
  ASSERT_TRUE(ProcessEventsUntil([&] {
    const auto messages = LogMessages(context.window);
    return std::find(messages.begin(), messages.end(), kNoInhibitorLine) != messages.end();
  }));
  EXPECT_EQ(taskRuns.load(), 1);
  EXPECT_EQ(context.taskRunning.load(), 1);
  walked = true;
  ASSERT_TRUE(ProcessEventsUntil([&] { return context.taskRunning.load() == 0; }));
  const auto messages = LogMessages(context.window);
  EXPECT_EQ(std::count(messages.begin(), messages.end(), kNoInhibitorLine), 1);
}

// Closing the window mid-task ends the process at once: the services see the caller leave and
// drop what it held, and logind's lock closes with the process.
TEST(SleepInhibitorExitTest, ProcessEndedAtOnceLeavesNothingHeld) {
  StandIns standIns({"portal", "logind"});
  ASSERT_TRUE(standIns.Ready());
  PipedProcess holder({AUTOSTUDY_INHIBIT_HOLDER});
  ASSERT_TRUE(holder.Started());
  ASSERT_TRUE(standIns.AwaitCount("portal", "inhibit"));
  ASSERT_TRUE(standIns.AwaitCount("logind", "inhibit"));

  ASSERT_TRUE(holder.Write("end\n"));
  EXPECT_EQ(holder.Wait(), 0);
  ASSERT_TRUE(standIns.AwaitCount("portal", "dropped"));
  ASSERT_TRUE(standIns.AwaitCount("logind", "closed"));
  EXPECT_EQ(standIns.Of("portal", "dropped").front(),
            standIns.Of("portal", "inhibit").front().mid(2));
  EXPECT_TRUE(standIns.Of("portal", "close").empty());
}

}  // namespace
}  // namespace autostudy::test
