#pragma once

#include "appcore/shell_services.h"

namespace autostudy {

// The entry points of the modules the main program is built with.
ShellServices ProgramServices();

}  // namespace autostudy
