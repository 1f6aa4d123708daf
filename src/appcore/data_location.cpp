#include "appcore/data_location.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

#include "appcore/file_io.h"
#include "platform/files.h"

namespace autostudy {
namespace {

// Created and written, not only looked at: permissions alone mislead on read-only mounts and
// for the superuser.
bool Usable(const std::string& directory) {
  return EnsureDirectory(directory) && IsWritableDirectory(directory);
}

}  // namespace

DataHomes EnvironmentDataHomes() {
  const char* xdgDataHome = std::getenv("XDG_DATA_HOME");
  const char* home = std::getenv("HOME");
  return {xdgDataHome ? xdgDataHome : "", home ? home : ""};
}

std::string UserDataDirectory(const DataHomes& homes) {
  if (homes.xdgDataHome.starts_with('/')) {
    return platform::ProgramPath(homes.xdgDataHome) + "/autostudy";
  }
  if (homes.home.starts_with('/')) {
    return platform::ProgramPath(homes.home) + "/.local/share/autostudy";
  }
  return {};
}

platform::Result<std::string> ChooseDataDirectory(const std::string& programDirectory,
                                                  const DataHomes& homes) {
  const std::string portable = programDirectory + "/DaTa";
  if (Usable(portable)) return platform::Result<std::string>::Success(portable);
  const std::string user = UserDataDirectory(homes);
  if (!user.empty() && Usable(user)) return platform::Result<std::string>::Success(user);
  return platform::Result<std::string>::Failure(
      "no data folder can be written: neither " + portable + " nor " +
      (user.empty() ? std::string("a user data folder (HOME is not set)") : user) +
      "; check the folders' owner, permissions and free space");
}

bool IsWritableDirectory(const std::string& path) {
  const std::string probe = platform::NativePath(path) + "/.write-test-" + std::to_string(getpid());
  const int descriptor = open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (descriptor < 0) return false;
  close(descriptor);
  unlink(probe.c_str());
  return true;
}

}  // namespace autostudy
