#pragma once

// Which thread runs Qt's GUI: widgets and pages live there, other threads hand work to it.

#include <QCoreApplication>
#include <QThread>

namespace qtbridge {

// True on the thread of the application object; false without one.
inline bool OnGuiThread() {
  const QCoreApplication* application = QCoreApplication::instance();
  return application && QThread::currentThread() == application->thread();
}

}  // namespace qtbridge
