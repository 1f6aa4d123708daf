/*
 * Waits by sleeping on worker threads and by running events on the GUI thread.
 */
#include "shell/qt_clock.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <thread>

#include "qtbridge/gui_thread.h"

namespace autostudy {

using qtbridge::OnGuiThread;

void QtClock::Wait(std::chrono::milliseconds duration) {
  if (!OnGuiThread()) {
    std::this_thread::sleep_for(duration);
    return;
  }
  QEventLoop loop;
  QTimer timer;
  timer.setSingleShot(true);
  timer.setTimerType(Qt::PreciseTimer);
  QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
  timer.start(duration);
  // Other handlers can run before this returns, so callers must expect state to have changed.
  loop.exec();
}

void QtClock::PumpPendingInput() {
  // On other threads this does nothing.
  if (OnGuiThread()) QCoreApplication::processEvents();
}

}  // namespace autostudy
