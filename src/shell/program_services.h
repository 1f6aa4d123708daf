#pragma once

#include "appcore/shell_services.h"

namespace autostudy {

class DesktopNotifier;

// The entry points of the modules the main program is built with; notices go to notifier.
ShellServices ProgramServices(DesktopNotifier& notifier);

}  // namespace autostudy
