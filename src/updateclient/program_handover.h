#pragma once

// Where the program folder is read-only (a system-wide install) the updater saves a new version
// in the user's data folder; each start of the installed program hands over to the newest one
// there.

#include <string>
#include <string_view>

#include "settings/settings.h"

namespace updateclient {

// The newest file in directory (GBK path) that is signed by the publisher as this product's
// main program in a version newer than runningVersion; its GBK path, or empty when there is none.
std::string NewerSavedRelease(const autostudy::Settings& settings, const std::string& directory,
                              std::string_view productTitle, std::string_view runningVersion);

}  // namespace updateclient
