#pragma once

// Where the program keeps its data (the released kit, the browser profile, the logs): DaTa beside
// the program when that folder can be written, the portable layout; otherwise the user's data
// folder, as in a system-wide install whose program folder is read-only.

#include <string>

#include "platform/result.h"

namespace autostudy {

// The places the user's data folder is derived from, as the environment gives them (system
// names); an empty or relative xdgDataHome does not count.
struct DataHomes {
  std::string xdgDataHome;
  std::string home;
};

DataHomes EnvironmentDataHomes();

// The user's data folder for this program (GBK, no trailing "/"): $XDG_DATA_HOME/autostudy, or
// ~/.local/share/autostudy; empty when neither is known.
std::string UserDataDirectory(const DataHomes& homes);

// programDirectory + "/DaTa" when it exists or can be created and files can be written in it;
// otherwise the user's data folder, created when missing. The failure names both folders.
platform::Result<std::string> ChooseDataDirectory(const std::string& programDirectory,
                                                  const DataHomes& homes);

// True when path (GBK) is a directory in which a file can be created.
bool IsWritableDirectory(const std::string& path);

}  // namespace autostudy
