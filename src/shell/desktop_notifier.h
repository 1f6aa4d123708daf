#pragma once

// Desktop notifications through the freedesktop notification service on the session bus.

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <string>

class QWidget;

namespace autostudy {

// Shows the program's notices as desktop notifications and raises the window when one is
// clicked. Any thread may call Show: the call to the service goes out from the GUI thread and
// nobody waits for its answer, so the task never waits for the desktop. Without a session bus
// nothing is shown; a service that is absent or refuses is passed over.
class DesktopNotifier final : public QObject {
  Q_OBJECT

 public:
  // On the GUI thread; summary heads every notification.
  explicit DesktopNotifier(QString summary);

  // Shows text (GBK) as a notification's body.
  void Show(const std::string& text);
  // From now on a click on a notification raises and activates window.
  void RaiseOnClick(QWidget* window);

  // The service's signals; public, since the bus calls only public slots.
 public Q_SLOTS:
  void OnActionInvoked(uint id, const QString& action);
  void OnClosed(uint id, uint reason);

 private:
  void Send(const QString& body);

  const QString summary_;
  QPointer<QWidget> window_;
  QSet<uint> open_;  // the service's ids of this program's notifications still shown
};

}  // namespace autostudy
