#pragma once

// The updater file next to the main program: whether it may be run, and its start.

#include <string>
#include <string_view>
#include <vector>

#include "settings/settings.h"

namespace updateclient {

// True when the file carries a valid signature of the publisher named in the settings, made
// with the key given there, for the role "updater". A file that fails counts as absent.
bool PassesUpdaterCheck(const autostudy::Settings& settings, std::string_view path);

// Gives the program file (GBK path) its execute bit and starts it with the arguments (GBK,
// handed over as UTF-8), in the current directory, with this process's environment and the
// "NAME=value" entries of extraEnvironment; does not wait for it. False when it could not be
// started.
bool StartProgram(std::string_view path, const std::vector<std::string>& arguments,
                  const std::vector<std::string>& extraEnvironment = {});

}  // namespace updateclient
