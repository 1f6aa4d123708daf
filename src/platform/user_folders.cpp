/*
 * Derives the data folder from values handed in, so only one function here reads the environment,
 * and tests a folder by creating and removing a file.
 */
#include "platform/user_folders.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/files.h"

namespace platform {

DataHomes EnvironmentDataHomes() {
  const char* xdgDataHome = std::getenv("XDG_DATA_HOME");
  const char* home = std::getenv("HOME");
  // getenv returns null for an unset variable, which a std::string must not be built from.
  return {xdgDataHome ? xdgDataHome : "", home ? home : ""};
}

std::string UserDataDirectory(const DataHomes& homes) {
  // A relative value falls through: "data" with home "/home/u" gives
  // "/home/u/.local/share/autostudy".
  if (homes.xdgDataHome.starts_with('/')) return ProgramPath(homes.xdgDataHome) + "/autostudy";
  if (homes.home.starts_with('/')) return ProgramPath(homes.home) + "/.local/share/autostudy";
  return {};
}

bool IsWritableDirectory(const std::string& path) {
  const std::string probe = NativePath(path) + "/.write-test-" + std::to_string(getpid());
  // O_EXCL fails on an existing name, so the unlink below removes only a file created here.
  const int descriptor = open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (descriptor < 0) return false;
  close(descriptor);
  unlink(probe.c_str());
  return true;
}

}  // namespace platform
