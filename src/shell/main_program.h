#pragma once

#include <functional>

#include "settings/settings.h"

namespace autostudy {

struct AppContext;
class MainWindowView;

// The whole main program with the given settings: the process-wide context, the main window and
// its start-up, then the event loop. afterStartup, when given, runs once the start-up sequence
// has finished (a driver uses it to take over). Returns only if the event loop ends by itself.
int RunMainProgram(int argc, char** argv, const Settings& settings,
                   std::function<void(AppContext&, MainWindowView&)> afterStartup = {});

}  // namespace autostudy
