#pragma once

// The user's own data folder and whether a folder can be written: where the programs put what
// they cannot keep beside themselves.

#include <string>

namespace platform {

// The places the user's data folder is derived from, as the environment gives them (system
// names); an empty or relative xdgDataHome does not count.
struct DataHomes {
  std::string xdgDataHome;
  std::string home;
};

DataHomes EnvironmentDataHomes();

// The programs' folder in the user's data folder (GBK, no trailing "/"):
// $XDG_DATA_HOME/autostudy, or ~/.local/share/autostudy; empty when neither is known.
std::string UserDataDirectory(const DataHomes& homes);

// True when path (GBK) is a directory in which a file can be created. Tried, not looked up:
// permissions alone mislead on read-only mounts and for the superuser.
bool IsWritableDirectory(const std::string& path);

}  // namespace platform
