#include "updateclient/updater_launch.h"

#include <spawn.h>

#include <string>

#include "platform/code_signature.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/url_download.h"
#include "updateprotocol/update_protocol.h"

extern char** environ;

namespace updateclient {

bool PassesUpdaterCheck(const autostudy::Settings& settings, std::string_view path) {
  const std::optional<platform::SignedRelease> release =
      platform::VerifiedProgramRelease(path, settings.publisherKeyPem);
  // An empty publisher name fails every file, and the role test keeps a signed main program from
  // passing as the updater.
  return release && !settings.publisherName.empty() &&
         release->signer == platform::GbkToUtf8(settings.publisherName) &&
         release->role == kRoleUpdater;
}

bool StartProgram(std::string_view path, const std::vector<std::string>& arguments,
                  const std::vector<std::string>& extraEnvironment) {
  // The downloader writes the updater without an execute bit.
  platform::MarkExecutable(path);
  std::string program = platform::NativePath(path);
  std::vector<std::string> argumentsUtf8;
  for (const std::string& argument : arguments)
    argumentsUtf8.push_back(platform::NativePath(argument));

  std::vector<char*> argv{program.data()};
  for (std::string& argument : argumentsUtf8) argv.push_back(argument.data());
  argv.push_back(nullptr);
  std::vector<std::string> extra = extraEnvironment;
  std::vector<char*> environment;
  for (std::string& entry : extra) environment.push_back(entry.data());
  for (char** entry = environ; *entry; ++entry) environment.push_back(*entry);
  environment.push_back(nullptr);
  pid_t child = 0;
  return posix_spawn(&child, program.c_str(), nullptr, nullptr, argv.data(), environment.data()) ==
         0;
}

}  // namespace updateclient
