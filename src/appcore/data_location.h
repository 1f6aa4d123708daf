#pragma once

// Where the program keeps its data (the released kit, the browser profile, the logs): DaTa beside
// the program when that folder can be written, the portable layout; otherwise the user's data
// folder, as in a system-wide install whose program folder is read-only.

#include <string>

#include "platform/result.h"
#include "platform/user_folders.h"

namespace autostudy {

// programDirectory + "/DaTa" when it exists or can be created and files can be written in it;
// otherwise the user's data folder, created when missing. The folder chosen is made readable by
// its user alone (one of the user's own from an earlier version included); its parents are left
// as they are. The failure names both folders.
platform::Result<std::string> ChooseDataDirectory(const std::string& programDirectory,
                                                  const platform::DataHomes& homes);

}  // namespace autostudy
