#pragma once

#include "appcore/shell_services.h"

namespace autostudy {

class DesktopNotifier;
class SleepInhibitor;

// The entry points of the modules the main program is built with; notices go to notifier, and
// inhibitor keeps the computer awake while a task runs.
ShellServices ProgramServices(DesktopNotifier& notifier, SleepInhibitor& inhibitor);

}  // namespace autostudy
