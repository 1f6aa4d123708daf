/*
 * Carries work to the GUI thread and turns the engine's asynchronous script answers into return
 * values. EvaluateScript creates a shared result, lists it as pending, starts the script and waits
 * until Complete fills the result or the timeout passes. Callers on the GUI thread wait in a
 * nested event loop, because blocking there would also stop the answer from arriving; other
 * threads wait on a condition variable.
 */
#include "gui_thread.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <chrono>
#include <condition_variable>

#include "qtbridge/gui_thread.h"

namespace browserkit {

using qtbridge::OnGuiThread;

// Shared with the script's callback, which may run after a timed-out caller has left.
struct ScriptResult {
  // Guards all the fields below, which the waiting caller and the answering side both touch.
  std::mutex lock;
  std::condition_variable answered;
  bool done = false;
  QVariant value;
  // Set only while a GUI-thread caller is waiting in its nested loop; null for callers on other
  // threads.
  QEventLoop* loop = nullptr;
};

namespace {

// A page that never answers (a hung renderer) must not hold the caller for ever.
constexpr std::chrono::seconds kScriptTimeout{30};

// The first answer counts: the script's own, or the empty one of an abandoned call.
void Complete(ScriptResult& result, const QVariant& value) {
  std::lock_guard lock(result.lock);
  if (result.done) return;
  result.value = value;
  result.done = true;
  result.answered.notify_all();
  // Quitting under the lock keeps the loop alive for this call: the caller must take the same lock
  // to clear the pointer before its loop is destroyed.
  if (result.loop) result.loop->quit();
}

void StartScript(const QPointer<QWebEnginePage>& page, const QString& script, quint32 worldId,
                 const std::shared_ptr<ScriptResult>& result) {
  // A page that is already gone completes the call at once, sparing the caller the full 30
  // seconds.
  if (!page) {
    Complete(*result, {});
    return;
  }
  page->runJavaScript(script, worldId,
                      [result](const QVariant& value) { Complete(*result, value); });
}

}  // namespace

void PendingScripts::Add(const std::shared_ptr<ScriptResult>& result) {
  std::lock_guard lock(lock_);
  results_.insert(result);
}

void PendingScripts::Remove(const std::shared_ptr<ScriptResult>& result) {
  std::lock_guard lock(lock_);
  results_.erase(result);
}

void PendingScripts::AbandonAll() {
  std::set<std::shared_ptr<ScriptResult>> abandoned;
  {
    std::lock_guard lock(lock_);
    // Swapping the set out lets the results be completed without holding lock_. A woken caller's
    // later Remove then simply finds nothing to erase.
    abandoned.swap(results_);
  }
  for (const auto& result : abandoned) Complete(*result, {});
}

void RunOnGuiThread(const std::function<void()>& task) {
  // A blocking queued call from the GUI thread to itself would deadlock, so the task runs
  // directly.
  if (OnGuiThread()) {
    task();
    return;
  }
  QMetaObject::invokeMethod(QCoreApplication::instance(), task, Qt::BlockingQueuedConnection);
}

void PostToGuiThread(std::function<void()> task) {
  QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(task), Qt::QueuedConnection);
}

QVariant EvaluateScript(const QPointer<QWebEnginePage>& page, const QString& script,
                        quint32 worldId, PendingScripts& pending) {
  auto result = std::make_shared<ScriptResult>();
  // Listed before the script starts, so a document replaced at any point afterwards still ends the
  // wait.
  pending.Add(result);
  if (OnGuiThread()) {
    QEventLoop loop;
    StartScript(page, script, worldId, result);
    {
      std::unique_lock lock(result->lock);
      // StartScript may already have completed the result, as it does for a missing page; entering
      // the loop then would wait for a quit that has already happened.
      if (!result->done) {
        result->loop = &loop;
        lock.unlock();
        // With the loop as its context, the timer cannot fire into a loop that no longer exists.
        QTimer::singleShot(kScriptTimeout, &loop, &QEventLoop::quit);
        loop.exec();
        lock.lock();
        result->loop = nullptr;
      }
    }
  } else {
    PostToGuiThread(
        [page, script, worldId, result] { StartScript(page, script, worldId, result); });
    std::unique_lock lock(result->lock);
    // The predicate covers an answer that arrives before the wait begins, as well as spurious
    // wake-ups.
    result->answered.wait_for(lock, kScriptTimeout, [&] { return result->done; });
  }
  pending.Remove(result);
  // After a timeout the script's callback may still write the value, so reading it needs the lock
  // too.
  std::lock_guard lock(result->lock);
  return result->value;
}

}  // namespace browserkit
