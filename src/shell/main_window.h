#pragma once

#include <memory>

#include "shell/main_window_view.h"

namespace autostudy {

struct AppContext;

// Creates and shows the main window of context: its buttons run the task control handlers, its
// timer the playback monitor, and closing it ends the process. Then runs the start-up sequence
// with the browser hosted in "外形框1". On the GUI thread, with a QApplication.
std::unique_ptr<MainWindowView> OpenMainWindow(AppContext& context);

}  // namespace autostudy
