#pragma once

// What the desktop knows the program by. A saved newer version runs from a file of its own name
// ("…1.1.5.exe"); docks group its windows with the menu entry and icon by the window class, which
// Qt takes from argv[0]'s name and the application name, and by the desktop file name (the
// Wayland app id). All three stay the installed program's, whatever file runs.

#include <vector>

namespace autostudy {

// The arguments for Qt: the program's name in place of argv[0], then the rest of argv, then a
// null pointer. Points into argv and a name that lives as long as the process.
std::vector<char*> ArgumentsUnderProgramName(int argc, char** argv);

// Sets the application name and the desktop file name; before the application object exists.
void NameTheApplication();

}  // namespace autostudy
