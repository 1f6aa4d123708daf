// The real main window on the offscreen platform, and the real clock.

#include "shell/main_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <utility>

#include "appcore/activity_log.h"
#include "context_fixture.h"
#include "process_events.h"
#include "qtbridge/qt_text.h"
#include "shell/main_window_view.h"
#include "shell/qt_clock.h"
#include "shell/startup.h"

namespace autostudy::test {
namespace {

using qtbridge::ToQString;

// The application goes at the suite's end only. A test that ends the process with std::exit
// leaves it, as the program does, since it would go before the widgets that are still open.
class QtEnvironment : public ::testing::Environment {
 public:
  // QApplication keeps references to argc and argv, so they have to outlive this function.
  void SetUp() override {
    static int argc = 1;
    static char name[] = "shell_window_test";
    static char* argv[] = {name, nullptr};
    application_ = new QApplication(argc, argv);
  }
  void TearDown() override { delete std::exchange(application_, nullptr); }

 private:
  QApplication* application_ = nullptr;
};

// Registered during static initialisation, before the tests run; GoogleTest owns and deletes the
// environment.
const auto* const kQtEnvironment = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

using testsupport::ProcessEventsUntil;

// What the log box shows for a GBK log text: its lines, as Qt shows "\r\n".
QString Shown(const std::string& log) {
  return ToQString(log).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

class MainWindowTest : public ContextTest {
 protected:
  template <class Widget>
  Widget* Control(const char* name) {
    auto* widget = window->findChild<Widget*>(ToQString(name));
    // A missing control is recorded as a failure and null is returned; callers that use the
    // pointer directly rely on the control being there.
    EXPECT_NE(widget, nullptr) << name;
    return widget;
  }
  QPlainTextEdit* LogBox() { return Control<QPlainTextEdit>("编辑框_详情"); }

  // Destroyed before the members of the base class, and so before the context the window was
  // opened with.
  std::unique_ptr<MainWindowView> window;
};

TEST_F(MainWindowTest, ShowsEveryControlAtItsPlaceAndLogsTheStartUp) {
  window = OpenMainWindow(context);

  EXPECT_EQ(window->objectName(), ToQString("窗口"));
  EXPECT_EQ(window->windowTitle(), ToQString("Quillora全自动学习工具 by tervane"));
  // Opened as large as the screen allows, then at the designed size every control is in place.
  EXPECT_EQ(window->geometry(), InitialGeometry(window->screen()->availableGeometry()));
  window->resize(kDesignedClientSize);
  QCoreApplication::processEvents();

  struct Expected {
    const char* name;
    QRect geometry;
    const char* text;  // nullptr: no text
    int pixelHeight;   // 0: any
  };
  const Expected expected[] = {
      {"标签_说明",
       {7, 8, 580, 30},
       "注:任务执行时,请勿操作.本程序中的网页,发现不对时可点击.中止任务.再点.开始任务.即可",
       14},
      {"超级按钮_首页", {591, 8, 68, 30}, "返回首页", 0},
      {"标签2", {669, 8, 80, 30}, "执行情况", 14},
      {"标签_情况", {749, 8, 80, 30}, "已停止", 14},
      {"超级按钮_结束", {840, 8, 68, 30}, "中止任务", 0},
      {"超级按钮_开始", {919, 8, 88, 30}, "开始任务", 15},
      {"外形框1", {7, 46, 1000, 500}, nullptr, 0},
      {"编辑框_详情", {7, 555, 1000, 128}, nullptr, 13},
  };
  const QStringList chineseFonts = {QString::fromUtf16(u"黑体"),
                                    QStringLiteral("WenQuanYi Micro Hei")};
  for (const Expected& e : expected) {
    QWidget* widget = Control<QWidget>(e.name);
    if (!widget) continue;
    EXPECT_EQ(widget->geometry(), e.geometry) << e.name;
    EXPECT_TRUE(widget->isVisible()) << e.name;
    if (e.text) {
      const QString text = qobject_cast<QLabel*>(widget)
                               ? qobject_cast<QLabel*>(widget)->text()
                               : qobject_cast<QPushButton*>(widget)->text();
      EXPECT_EQ(text, ToQString(e.text)) << e.name;
    }
    if (e.pixelHeight) {
      EXPECT_EQ(widget->font().pixelSize(), e.pixelHeight) << e.name;
      EXPECT_TRUE(chineseFonts.contains(widget->font().family())) << e.name;
    }
  }
  EXPECT_TRUE(LogBox()->isReadOnly());
  EXPECT_EQ(window->BrowserHost(), Control<QWidget>("外形框1"));

  auto* timer = window->findChild<QTimer*>(ToQString("时钟_监视"));
  ASSERT_NE(timer, nullptr);
  EXPECT_EQ(timer->interval(), 2000);
  EXPECT_TRUE(timer->isActive());

  EXPECT_TRUE(ProcessEventsUntil(
      [&] { return LogBox()->toPlainText().contains(ToQString("Quillora,启动就绪")); }));
  EXPECT_EQ(LogBox()->toPlainText(), Shown(context.window.LogText()));
}

TEST(MainWindowPlace, OpensAtTheDesignedPlaceOnlyWhereTheScreenAllows) {
  struct Case {
    QRect available;
    QRect expected;
  };
  for (const Case& c : {
           Case{{0, 0, 1920, 1040}, {50, 50, 1014, 691}},
           Case{{0, 0, 1366, 720}, {50, 29, 1014, 691}},         // pushed up, not off the bottom
           Case{{0, 0, 800, 600}, {0, 0, 800, 600}},             // never larger than the area
           Case{{1920, 24, 1280, 1000}, {1970, 74, 1014, 691}},  // a second screen, a top panel
       }) {
    EXPECT_EQ(InitialGeometry(c.available), c.expected) << c.available.width();
  }
}

// From 800 x 600 up every text fits its control, no control covers another, the button row keeps
// its distance from the right edge, and the log box reaches the bottom margin: the notice gives
// up its place beside the buttons for a row of its own when its line no longer fits there.
TEST_F(MainWindowTest, EveryControlShowsWholeFromTheSmallestToLargeSizes) {
  window = OpenMainWindow(context);
  const char* const names[] = {"标签_说明",     "超级按钮_首页", "标签2",   "标签_情况",
                               "超级按钮_结束", "超级按钮_开始", "外形框1", "编辑框_详情"};
  struct Case {
    QSize size;
    bool noticeBesideButtons;
  };
  for (const Case& c : {Case{{800, 600}, false}, Case{kDesignedClientSize, true},
                        Case{{1020, 720}, true}, Case{{1920, 1080}, true}}) {
    SCOPED_TRACE(c.size.width());
    window->resize(c.size);
    QCoreApplication::processEvents();
    ASSERT_EQ(window->size(), c.size);
    std::vector<QRect> placed;
    for (const char* name : names) {
      QWidget* control = Control<QWidget>(name);
      EXPECT_TRUE(control->isVisible()) << name;
      EXPECT_TRUE(window->rect().adjusted(7, 8, -7, -8).contains(control->geometry())) << name;
      for (size_t other = 0; other < placed.size(); ++other) {
        EXPECT_FALSE(control->geometry().intersects(placed[other])) << name << " " << names[other];
      }
      placed.push_back(control->geometry());
      QString text;
      if (auto* label = qobject_cast<QLabel*>(control)) text = label->text();
      if (auto* button = qobject_cast<QPushButton*>(control)) text = button->text();
      EXPECT_LE(control->fontMetrics().horizontalAdvance(text), control->contentsRect().width())
          << name;
      EXPECT_LE(control->fontMetrics().height(), control->contentsRect().height()) << name;
    }
    const QRect notice = Control<QWidget>("标签_说明")->geometry();
    const QRect home = Control<QWidget>("超级按钮_首页")->geometry();
    EXPECT_EQ(notice.top() == home.top(), c.noticeBesideButtons);
    EXPECT_EQ(window->width() - Control<QWidget>("超级按钮_开始")->geometry().right(), 8);
    const QRect browser = Control<QWidget>("外形框1")->geometry();
    const QRect log = LogBox()->geometry();
    EXPECT_EQ(browser.width(), window->width() - 14);
    EXPECT_EQ(log.width(), window->width() - 14);
    EXPECT_EQ(window->height() - log.bottom(), 9);
    EXPECT_GE(log.height(), 90);
    EXPECT_GE(browser.height(), 300);
  }
}

TEST_F(MainWindowTest, ButtonsAndTimerReachTheirHandlers) {
  UseFakeBrowser();
  std::atomic<int> ticks{0};
  // Set before the window opens, because its timer is active from then on.
  context.services.monitorTick = [&](AppContext&) { ++ticks; };
  window = OpenMainWindow(context);
  fakeBrowser->SetCurrentAddress(kSite + "usercenter/index");

  Control<QPushButton>("超级按钮_首页")->click();
  EXPECT_EQ(fakeBrowser->Navigations(), std::vector<std::string>{kSite});

  Control<QPushButton>("超级按钮_开始")->click();
  // The new state may reach the controls through the event loop, so the test waits for both the
  // status text and the disabled button.
  EXPECT_TRUE(ProcessEventsUntil([&] {
    return Control<QLabel>("标签_情况")->text() == ToQString("正在执行") &&
           !Control<QPushButton>("超级按钮_开始")->isEnabled();
  }));

  Control<QPushButton>("超级按钮_结束")->click();
  EXPECT_EQ(context.stopRequested.load(), 1);

  // Fire the monitor's timer now rather than waiting two seconds for it.
  const int ticksBefore = ticks.load();
  // The handler runs within this call. Only the difference counts, as the real timer may have
  // fired during the wait above.
  QMetaObject::invokeMethod(window->findChild<QTimer*>(ToQString("时钟_监视")), "timeout");
  EXPECT_EQ(ticks.load(), ticksBefore + 1);
}

TEST_F(MainWindowTest, LogBoxFollowsChangesFromOtherThreads) {
  window = OpenMainWindow(context);
  // New lines go above the older text, so after the 4 x 250 lines of the writers this one has to
  // stand at the very end.
  context.window.ReplaceLogText("状态文本");
  std::vector<std::thread> writers;
  for (int t = 0; t < 4; ++t) {
    writers.emplace_back([this, t] {
      for (int i = 0; i < 250; ++i) {
        AddLogLine(context, "线程" + std::to_string(t) + " 行" + std::to_string(i));
      }
    });
  }
  for (auto& writer : writers) writer.join();
  // Set after the writers have finished, so the title is the last change, and its arrival is taken
  // as the sign that the earlier ones are in the box too.
  context.window.SetCaption("Quillora全自动学习工具 V1.1.4");

  EXPECT_TRUE(ProcessEventsUntil(
      [&] { return window->windowTitle() == ToQString("Quillora全自动学习工具 V1.1.4"); }));
  EXPECT_EQ(LogBox()->toPlainText(), Shown(context.window.LogText()));
  EXPECT_TRUE(LogBox()->toPlainText().endsWith(ToQString("状态文本")));
}

TEST_F(MainWindowTest, ClosingEndsTheProcessAtOnceEvenWhileATaskRuns) {
  // The threadsafe style starts the test program afresh for the child instead of only forking,
  // since a fork carries over just the calling thread of a process that may have several.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // If close() returned, the child would go on to exit with status 1, so status 0 shows that the
  // process ended before that.
  EXPECT_EXIT(
      {
        // A task that never ends by itself.
        context.services.runStudyTask = [](AppContext&) {
          for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
        };
        window = OpenMainWindow(context);
        Control<QPushButton>("超级按钮_开始")->click();
        window->close();
        std::fprintf(stderr, "still running after close\n");
        std::exit(1);
      },
      ::testing::ExitedWithCode(0), "");
}

// Offscreen nobody could close a box: a start that cannot go on ends at once, with its line.
TEST_F(MainWindowTest, FailedStartOffscreenEndsWithoutWaitingForABox) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The start consults this service, so the refusal is in place before the window opens; its text
  // becomes the line on stderr, after the program's name.
  context.services.checkForUpdate = [](AppContext&) {
    return UpdateCheckOutcome{UpdateCheckOutcome::Next::kCannotStart, "the service gave no answer"};
  };
  EXPECT_EXIT(window = OpenMainWindow(context), ::testing::ExitedWithCode(kStartFailedStatus),
              "autostudy: the service gave no answer");
}

TEST(QtClock, WaitOnTheGuiThreadKeepsEventsRunning) {
  QtClock clock;
  bool ran = false;
  // Fires only when events are processed, and nothing but Wait does so here.
  QTimer::singleShot(0, [&] { ran = true; });
  QElapsedTimer elapsed;
  elapsed.start();
  clock.Wait(std::chrono::milliseconds(30));
  EXPECT_TRUE(ran);
  EXPECT_GE(elapsed.elapsed(), 30);
}

TEST(QtClock, PumpRunsPendingEventsOnlyOnTheGuiThread) {
  QtClock clock;
  std::atomic<bool> ran{false};
  // Queued for the GUI thread, so it runs only when that thread processes events.
  QMetaObject::invokeMethod(
      qApp, [&] { ran = true; }, Qt::QueuedConnection);
  // A different thread must leave the queue alone. join() blocks the GUI thread without processing
  // events, so ran could become true early only through these two calls.
  std::thread([&] {
    clock.PumpPendingInput();
    clock.Wait(std::chrono::milliseconds(1));
  }).join();
  EXPECT_FALSE(ran.load());
  clock.PumpPendingInput();
  EXPECT_TRUE(ran.load());
}

}  // namespace
}  // namespace autostudy::test
