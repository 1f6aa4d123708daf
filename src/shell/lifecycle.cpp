/*
 * Creates the process-wide context and provides two ways out. std::exit reaches ReleaseGlobals
 * through the handler registered here, which swaps the browser objects for placeholders and
 * empties the data but keeps the context allocated. Closing the main window ends in _exit, which
 * skips that release.
 */
#include "shell/lifecycle.h"

#include <unistd.h>

#include <cstdlib>

#include "appcore/app_context.h"

namespace autostudy {
namespace {

AppContext* globalContext = nullptr;

void ReleaseGlobalContext() {
  ReleaseGlobals();
}

}  // namespace

AppContext& InitializeGlobals(Settings settings, std::string programDirectory,
                              std::shared_ptr<Clock> clock) {
  globalContext =
      new AppContext(std::move(settings), std::move(programDirectory), std::move(clock));
  // Exit handlers run in reverse order, so statics completed before this call still exist during
  // the release.
  std::atexit(ReleaseGlobalContext);
  globalContext->programCodePage = 936;
  return *globalContext;
}

void ReleaseGlobals() {
  // Does nothing when the context was never created.
  if (globalContext) ReleaseGlobals(*globalContext);
}

void ReleaseGlobals(AppContext& context) {
  // Other threads may still log while the exit runs; the view must no longer be reached.
  context.window.SetChangeListener({});
  context.browser.Reset(std::make_shared<browser::PlaceholderBrowser>());
  context.kitObject.Reset(std::make_shared<browser::PlaceholderKitObject>());
  context.kitEvents.Reset(std::make_shared<browser::PlaceholderKitEvents>());
  context.browserOpenOptions = browser::BrowserOpenOptions{};
  ClearStudyState(context);
  // Taken last and held only for the clear, so the resets above run without this lock.
  std::lock_guard lock(context.releasedFilesLock);
  context.releasedFiles.clear();
}

void ClearStudyState(AppContext& context) {
  context.study.Clear();
}

void TerminateSelf() {
  _exit(0);
}

void OnMainWindowDestroying() {
  TerminateSelf();
}

}  // namespace autostudy
