#include "gui_thread.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "qtbridge/gui_thread.h"

namespace browserkit {

using qtbridge::OnGuiThread;
namespace {

// A page that never answers (a hung renderer) must not hold the caller for ever.
constexpr std::chrono::seconds kScriptTimeout{30};

// Shared with the script's callback, which may run after a timed-out caller has left.
struct ScriptResult {
  std::mutex lock;
  std::condition_variable answered;
  bool done = false;
  QVariant value;
  QEventLoop* loop = nullptr;
};

void StartScript(const QPointer<QWebEnginePage>& page, const QString& script, quint32 worldId,
                 const std::shared_ptr<ScriptResult>& result) {
  if (!page) {
    std::lock_guard lock(result->lock);
    result->done = true;
    result->answered.notify_all();
    return;
  }
  page->runJavaScript(script, worldId, [result](const QVariant& value) {
    std::lock_guard lock(result->lock);
    result->value = value;
    result->done = true;
    result->answered.notify_all();
    if (result->loop) result->loop->quit();
  });
}

}  // namespace

void RunOnGuiThread(const std::function<void()>& task) {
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
                        quint32 worldId) {
  auto result = std::make_shared<ScriptResult>();
  if (OnGuiThread()) {
    QEventLoop loop;
    StartScript(page, script, worldId, result);
    {
      std::lock_guard lock(result->lock);
      if (result->done) return result->value;
      result->loop = &loop;
    }
    QTimer::singleShot(kScriptTimeout, &loop, &QEventLoop::quit);
    loop.exec();
    std::lock_guard lock(result->lock);
    result->loop = nullptr;
    return result->value;
  }
  PostToGuiThread([page, script, worldId, result] { StartScript(page, script, worldId, result); });
  std::unique_lock lock(result->lock);
  result->answered.wait_for(lock, kScriptTimeout, [&] { return result->done; });
  return result->value;
}

}  // namespace browserkit
