#include "shell/lifecycle.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/codepage.h"
#include "shell/app_context.h"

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
  std::atexit(ReleaseGlobalContext);
  globalContext->programCodePage = 936;
  return *globalContext;
}

void ReleaseGlobals() {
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
  std::lock_guard lock(context.releasedFilesLock);
  context.releasedFiles.clear();
}

void ClearStudyState(AppContext& context) {
  std::lock_guard lock(context.studyStateLock);
  context.studyState = StudyState{};
}

void TerminateSelf() {
  _exit(0);
}

void OnMainWindowDestroying() {
  TerminateSelf();
}

std::string ExecutableDirectory() {
  std::error_code error;
  const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return {};
  // Like every program text the directory is GBK; the platform edge turns it back into UTF-8.
  return platform::Utf8ToGbk(executable.parent_path().string());
}

}  // namespace autostudy
