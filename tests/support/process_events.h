#pragma once

// For the suites that run a Qt application on their own thread.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <chrono>

namespace testsupport {

// Runs the GUI thread's events until condition holds; false after the bound, so that a fault
// fails the test instead of hanging it.
template <class Condition>
bool ProcessEventsUntil(Condition condition,
                        std::chrono::milliseconds bound = std::chrono::seconds(10)) {
  QElapsedTimer elapsed;
  elapsed.start();
  while (!condition()) {
    if (elapsed.elapsed() > bound.count()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

}  // namespace testsupport
