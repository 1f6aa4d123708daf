/*
 * Sends notices to the desktop's notification service over D-Bus and reacts to clicks on them.
 * Show queues the text to the notifier's own thread, where Send makes an asynchronous call. The
 * reply brings an id, which is kept until the service reports that notification closed. A click
 * raises the window only while its id is kept.
 */
#include "shell/desktop_notifier.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>
#include <QWidget>

#include "qtbridge/qt_text.h"

namespace autostudy {
namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
// The action a click on the notification itself invokes.
const QString kDefaultAction = QStringLiteral("default");
// The installed desktop entry and icon share the program's name.
const QString kProgramName = QStringLiteral("autostudy");
// Let the desktop choose how long a notification stays.
constexpr int kServerTimeout = -1;

}  // namespace

DesktopNotifier::DesktopNotifier(QString summary) : summary_(std::move(summary)) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return;
  // The SLOT signatures must match the signals' D-Bus arguments: an id and a string here, two
  // unsigned numbers below.
  bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
              SLOT(OnActionInvoked(uint, QString)));
  bus.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
              SLOT(OnClosed(uint, uint)));
}

void DesktopNotifier::Show(const std::string& text) {
  // Queued even when called on the GUI thread, so Send runs only once the event loop gets to it.
  // The text is converted first and travels as a copy.
  QMetaObject::invokeMethod(
      this, [this, body = qtbridge::ToQString(text)] { Send(body); }, Qt::QueuedConnection);
}

void DesktopNotifier::RaiseOnClick(QWidget* window) {
  window_ = window;
}

void DesktopNotifier::Send(const QString& body) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return;
  QDBusMessage call =
      QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
  // Actions go in pairs, key then label; the key comes back in ActionInvoked.
  const QStringList actions{kDefaultAction, qtbridge::ToQString("显示窗口")};
  const QVariantMap hints{{QStringLiteral("desktop-entry"), kProgramName}};
  // Notify takes its arguments by position and type. The 0u is the id of a notification to
  // replace: zero asks for a new one, and it must be unsigned.
  call << kProgramName << 0u << kProgramName << summary_ << body << actions << hints
       << kServerTimeout;
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
    const QDBusPendingReply<uint> reply = *w;
    // An error reply is not valid and leaves no id behind.
    if (reply.isValid()) open_.insert(reply.value());
    w->deleteLater();
  });
}

void DesktopNotifier::OnActionInvoked(uint id, const QString& action) {
  // The service's signals also report other programs' notifications, hence the id check. window_
  // is null before RaiseOnClick and after the window is destroyed.
  if (!open_.contains(id) || action != kDefaultAction || !window_) return;
  // raise() alone does not restore a minimized window.
  if (window_->isMinimized()) window_->showNormal();
  window_->raise();
  window_->activateWindow();
}

void DesktopNotifier::OnClosed(uint id, uint) {
  open_.remove(id);
}

}  // namespace autostudy
