#pragma once

// For the suites that run a Qt application on their own thread.

#include <QCoreApplication>
#include <QElapsedTimer>

namespace testsupport {

// Runs the GUI thread's events until condition holds; false after a generous bound, so that a
// fault fails the test instead of hanging it.
template <class Condition>
bool ProcessEventsUntil(Condition condition) {
  constexpr qint64 kBoundMs = 10000;
  QElapsedTimer elapsed;
  elapsed.start();
  while (!condition()) {
    if (elapsed.elapsed() > kBoundMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

}  // namespace testsupport
