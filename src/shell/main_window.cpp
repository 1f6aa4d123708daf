/*
 * Connects the window's buttons, timer and closing to their handlers, then shows it and runs
 * start-up. The handlers keep a reference to the context, which must outlive the window.
 */
#include "shell/main_window.h"

#include "appcore/app_context.h"
#include "shell/lifecycle.h"
#include "shell/startup.h"
#include "shell/task_control.h"

namespace autostudy {

std::unique_ptr<MainWindowView> OpenMainWindow(AppContext& context) {
  MainWindowView::Actions actions{
      .onStartClicked = [&context] { OnStartClicked(context); },
      .onStopClicked = [&context] { OnStopClicked(context); },
      .onHomeClicked = [&context] { OnHomeClicked(context); },
      .onMonitorTick = [&context] { context.services.monitorTick(context); },
      .onClosing = [] { OnMainWindowDestroying(); },
  };
  auto window = std::make_unique<MainWindowView>(context.window, std::move(actions));
  window->show();
  // Needs the browser frame, so the window is built first. When start-up fails, this call exits
  // the process and does not return.
  OnMainWindowCreated(context, window->BrowserHost());
  return window;
}

}  // namespace autostudy
