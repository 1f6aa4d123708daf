#pragma once

// Qt objects of the browser live on the GUI thread; the program calls the browser from any
// thread and expects synchronous answers.

#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWebEnginePage>
#include <functional>

namespace browserkit {

// Runs task on the GUI thread and returns once it has run.
void RunOnGuiThread(const std::function<void()>& task);

// Runs task on the GUI thread later, from its event loop, never inside the caller.
void PostToGuiThread(std::function<void()> task);

// Runs script in the page's world and returns its result: on the GUI thread in a nested event
// loop, elsewhere by waiting for the GUI thread. An invalid QVariant when the page is gone or
// does not answer in time.
QVariant EvaluateScript(const QPointer<QWebEnginePage>& page, const QString& script,
                        quint32 worldId);

}  // namespace browserkit
