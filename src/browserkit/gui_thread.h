#pragma once

// Qt objects of the browser live on the GUI thread; the program calls the browser from any
// thread and expects synchronous answers.

#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWebEnginePage>
#include <functional>
#include <memory>
#include <mutex>
#include <set>

namespace browserkit {

// Runs task on the GUI thread and returns once it has run.
void RunOnGuiThread(const std::function<void()>& task);

// Runs task on the GUI thread later, from its event loop, never inside the caller.
void PostToGuiThread(std::function<void()> task);

struct ScriptResult;

// The script calls under way on one page. The engine may never answer a call whose document has
// gone, so the page's owner ends them all, with no result, whenever the document is replaced.
class PendingScripts {
 public:
  void Add(const std::shared_ptr<ScriptResult>& result);
  void Remove(const std::shared_ptr<ScriptResult>& result);
  void AbandonAll();

 private:
  std::mutex lock_;
  std::set<std::shared_ptr<ScriptResult>> results_;
};

// Runs script in the page's world and returns its result: on the GUI thread in a nested event
// loop, elsewhere by waiting for the GUI thread. An invalid QVariant when the page is gone, its
// document was replaced meanwhile, or it does not answer in time.
QVariant EvaluateScript(const QPointer<QWebEnginePage>& page, const QString& script,
                        quint32 worldId, PendingScripts& pending);

}  // namespace browserkit
