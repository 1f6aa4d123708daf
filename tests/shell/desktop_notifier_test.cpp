// The desktop notifier against a stand-in notification service on a session bus of its own: a
// dbus-daemon started for the suite, and the service's object on a second connection to it.

#include "shell/desktop_notifier.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVirtualObject>
#include <QWidget>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "private_bus.h"
#include "process_events.h"
#include "qtbridge/qt_text.h"

namespace autostudy::test {
namespace {

using qtbridge::ToQString;

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");

// Starts the bus before Qt, so that Qt's session bus is this one.
class BusEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    bus_ = std::make_unique<testsupport::PrivateBus>();
    ASSERT_FALSE(bus_->Address().empty()) << "dbus-daemon did not start";
    setenv("DBUS_SESSION_BUS_ADDRESS", bus_->Address().c_str(), 1);

    static int argc = 1;
    static char name[] = "shell_notifier_test";
    static char* argv[] = {name, nullptr};
    application_ = std::make_unique<QApplication>(argc, argv);
  }

  void TearDown() override {
    application_.reset();
    bus_.reset();
  }

 private:
  std::unique_ptr<testsupport::PrivateBus> bus_;
  std::unique_ptr<QApplication> application_;
};

const auto* const kBusEnvironment = ::testing::AddGlobalTestEnvironment(new BusEnvironment);

using testsupport::ProcessEventsUntil;

// The notification service as the desktop runs it: it records every Notify call and answers with
// a new id, and sends the signals a click and a close send.
class StandInService final : public QDBusVirtualObject {
 public:
  StandInService() : bus_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, "stand-in")) {}
  ~StandInService() override {
    bus_.unregisterService(kService);
    bus_.unregisterObject(kPath);
    QDBusConnection::disconnectFromBus(QStringLiteral("stand-in"));
  }

  bool Register() {
    return bus_.registerVirtualObject(kPath, this) && bus_.registerService(kService);
  }

  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    if (message.interface() != kInterface || message.member() != QStringLiteral("Notify")) {
      return false;
    }
    std::lock_guard lock(mutex_);
    calls_.push_back(message.arguments());
    connection.send(message.createReply(QVariant::fromValue(lastId_ += kIdStep)));
    return true;
  }
  QString introspect(const QString&) const override { return {}; }

  std::vector<QVariantList> Calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  uint LastId() const {
    std::lock_guard lock(mutex_);
    return lastId_;
  }

  void Click(uint id) { Emit(QStringLiteral("ActionInvoked"), {id, QStringLiteral("default")}); }
  void Close(uint id) { Emit(QStringLiteral("NotificationClosed"), {id, 2u}); }

 private:
  // Ids far apart, so that a wrong id is never a neighbour's by chance.
  static constexpr uint kIdStep = 10;

  void Emit(const QString& name, const QVariantList& arguments) {
    QDBusMessage signal = QDBusMessage::createSignal(kPath, kInterface, name);
    signal.setArguments(arguments);
    bus_.send(signal);
  }

  QDBusConnection bus_;
  mutable std::mutex mutex_;
  std::vector<QVariantList> calls_;
  uint lastId_ = 0;
};

const std::string kSummary = "Quillora全自动学习工具";
const std::string kDone = "任务完成,观看达标 3 门,提交练习 2 次,已做过跳过 1 门";

TEST(DesktopNotifierTest, ShowsTheTextAsTheProgramsNotification) {
  StandInService service;
  ASSERT_TRUE(service.Register());
  DesktopNotifier notifier(ToQString(kSummary));

  notifier.Show(kDone);
  ASSERT_TRUE(ProcessEventsUntil([&] { return service.Calls().size() == 1; }));
  const QVariantList call = service.Calls().front();
  ASSERT_EQ(call.size(), 8);
  EXPECT_EQ(call[0].toString(), QStringLiteral("autostudy"));  // application
  EXPECT_EQ(call[1].toUInt(), 0u);                             // replaces nothing
  EXPECT_EQ(call[2].toString(), QStringLiteral("autostudy"));  // icon
  EXPECT_EQ(call[3].toString(), ToQString(kSummary));
  EXPECT_EQ(call[4].toString(), ToQString(kDone));
  EXPECT_EQ(call[5].toStringList().value(0), QStringLiteral("default"));
  EXPECT_EQ(qdbus_cast<QVariantMap>(call[6]).value(QStringLiteral("desktop-entry")).toString(),
            QStringLiteral("autostudy"));
  EXPECT_EQ(call[7].toInt(), -1);
}

// The task calls from its own thread; the call goes out without it waiting for the desktop.
TEST(DesktopNotifierTest, ShowsWhatAnotherThreadSends) {
  StandInService service;
  ASSERT_TRUE(service.Register());
  DesktopNotifier notifier(ToQString(kSummary));

  std::thread task([&] { notifier.Show("登录已过期,等待重新登录后继续学习"); });
  task.join();
  ASSERT_TRUE(ProcessEventsUntil([&] { return service.Calls().size() == 1; }));
  EXPECT_EQ(service.Calls().front()[4].toString(), ToQString("登录已过期,等待重新登录后继续学习"));
}

// A click on the program's notification brings its window back; a click on a notification that
// was closed, or that another program showed, does not.
TEST(DesktopNotifierTest, ClickOnItsOwnNotificationRaisesTheWindow) {
  StandInService service;
  ASSERT_TRUE(service.Register());
  DesktopNotifier notifier(ToQString(kSummary));
  QWidget window;
  notifier.RaiseOnClick(&window);
  DesktopNotifier other(ToQString("另一个程序"));
  QWidget otherWindow;
  other.RaiseOnClick(&otherWindow);
  window.showMinimized();
  otherWindow.showMinimized();
  ASSERT_TRUE(
      ProcessEventsUntil([&] { return window.isMinimized() && otherWindow.isMinimized(); }));

  const auto show = [&](DesktopNotifier& shower) {
    const size_t before = service.Calls().size();
    shower.Show(kDone);
    EXPECT_TRUE(ProcessEventsUntil([&] { return service.Calls().size() == before + 1; }));
    return service.LastId();
  };
  const uint closed = show(notifier);
  const uint others = show(other);
  const uint open = show(notifier);
  service.Close(closed);
  service.Click(closed);
  service.Click(others);
  // Both notifiers share the connection, which delivers the signals in the order sent: once the
  // other window is up, the clicks before were handled.
  ASSERT_TRUE(ProcessEventsUntil([&] { return !otherWindow.isMinimized(); }));
  EXPECT_TRUE(window.isMinimized());

  service.Click(open);
  ASSERT_TRUE(ProcessEventsUntil([&] { return !window.isMinimized(); }));
  EXPECT_TRUE(ProcessEventsUntil([&] { return window.isActiveWindow(); }));
}

// Without the service the notice is dropped, not kept for later, and the notifier goes on
// working once a service appears.
TEST(DesktopNotifierTest, NoticeWithoutTheServiceIsDropped) {
  DesktopNotifier notifier(ToQString(kSummary));
  notifier.Show("无人接收");
  QCoreApplication::processEvents();  // the notice goes out
  // A round trip on the same connection: the bus has refused the notice before it answers this.
  ASSERT_FALSE(QDBusConnection::sessionBus().interface()->isServiceRegistered(kService).value());

  StandInService service;
  ASSERT_TRUE(service.Register());
  notifier.Show(kDone);
  ASSERT_TRUE(ProcessEventsUntil([&] { return service.Calls().size() == 1; }));
  EXPECT_EQ(service.Calls().front()[4].toString(), ToQString(kDone));
}

}  // namespace
}  // namespace autostudy::test
