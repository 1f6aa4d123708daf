#include "updateclient/program_handover.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/code_signature.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "updateclient/updater_launch.h"
#include "updateprotocol/update_protocol.h"

namespace updateclient {
namespace {

// Names can differ for one file (links, copies renamed back): the device and inode decide.
bool SameFile(const std::string& left, const std::string& right) {
  struct stat a {
  }, b{};
  return stat(platform::NativePath(left).c_str(), &a) == 0 &&
         stat(platform::NativePath(right).c_str(), &b) == 0 && a.st_dev == b.st_dev &&
         a.st_ino == b.st_ino;
}

}  // namespace

std::optional<SavedRelease> NewerSavedRelease(const autostudy::Settings& settings,
                                              const std::vector<std::string>& directories,
                                              std::string_view productTitle,
                                              std::string_view runningVersion,
                                              const std::string& runningProgram) {
  const std::string product = platform::GbkToUtf8(productTitle);
  const std::string signer = platform::GbkToUtf8(settings.publisherName);
  std::optional<SavedRelease> newest;
  std::string newestVersion(runningVersion);
  for (const std::string& directory : directories) {
    std::error_code error;
    for (const auto& entry :
         std::filesystem::directory_iterator(platform::NativePath(directory), error)) {
      // The updater names its files after the product and the version.
      const std::string name = entry.path().filename().string();
      if (!name.starts_with(product) || !name.ends_with(".exe") || !entry.is_regular_file(error)) {
        continue;
      }
      const std::string path = platform::ProgramPath(entry.path().string());
      if (SameFile(path, runningProgram)) continue;
      const std::optional<platform::SignedRelease> release =
          platform::VerifiedProgramRelease(path, settings.publisherKeyPem);
      if (!release || signer.empty() || release->signer != signer || release->product != product ||
          release->role != kRoleProgram) {
        continue;
      }
      const std::string version = platform::Utf8ToGbk(release->version);
      if (CompareVersionText(version, newestVersion) > 0) {
        newest = SavedRelease{path, version};
        newestVersion = version;
      }
    }
  }
  return newest;
}

bool WasHandedOver() {
  const char* by = std::getenv(kHandedOverByVariable);
  return by && *by;
}

bool HandOverTo(const SavedRelease& release) {
  std::error_code error;
  const std::string self = std::filesystem::read_symlink(kRunningProgram, error).string();
  return StartProgram(release.path, {},
                      {std::string(kHandedOverByVariable) + "=" + (self.empty() ? "?" : self)});
}

}  // namespace updateclient
