/*
 * Scans one folder for saved copies of the main program and picks the highest version above the
 * running one. The file name only narrows the candidates: product, role and version are taken from
 * the release that the signature check returns. Nothing is started here; the caller gets a path or
 * an empty text.
 */
#include "updateclient/program_handover.h"

#include <filesystem>
#include <optional>
#include <system_error>

#include "platform/code_signature.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "updateprotocol/update_protocol.h"

namespace updateclient {

std::string NewerSavedRelease(const autostudy::Settings& settings, const std::string& directory,
                              std::string_view productTitle, std::string_view runningVersion) {
  const std::string product = platform::GbkToUtf8(productTitle);
  const std::string signer = platform::GbkToUtf8(settings.publisherName);
  std::string newest;
  // Starting from the running version lets one comparison do both jobs: with "1.1.4" running, a
  // saved "1.1.4" is passed over and "1.1.5" becomes the new mark to beat.
  std::string newestVersion(runningVersion);
  std::error_code error;
  for (const auto& entry :
       std::filesystem::directory_iterator(platform::NativePath(directory), error)) {
    // The updater names its files after the product and the version.
    const std::string name = entry.path().filename().string();
    if (!name.starts_with(product) || !name.ends_with(".exe") || !entry.is_regular_file(error)) {
      continue;
    }
    const std::string path = platform::ProgramPath(entry.path().string());
    const std::optional<platform::SignedRelease> release =
        platform::VerifiedProgramRelease(path, settings.publisherKeyPem);
    if (!release || signer.empty() || release->signer != signer || release->product != product ||
        release->role != kRoleProgram) {
      continue;
    }
    const std::string version = platform::Utf8ToGbk(release->version);
    if (CompareVersionText(version, newestVersion) > 0) {
      newest = path;
      newestVersion = version;
    }
  }
  return newest;
}

}  // namespace updateclient
