#include "updateclient/updater_launch.h"

#include <spawn.h>

#include <string>

#include "platform/code_signature.h"
#include "platform/files.h"
#include "platform/url_download.h"

extern char** environ;

namespace updateclient {

bool PassesUpdaterCheck(const autostudy::Settings& settings, std::string_view path) {
  return platform::VerifyProgramSignature(path, settings.publisherKeyFile, settings.publisherName);
}

bool StartProgram(std::string_view path, std::string_view argument) {
  // The downloader writes the updater without an execute bit.
  platform::MarkExecutable(path);
  std::string program = platform::NativePath(path);
  std::string argumentUtf8 = platform::NativePath(argument);

  char* argv[] = {program.data(), argumentUtf8.data(), nullptr};
  pid_t child = 0;
  return posix_spawn(&child, program.c_str(), nullptr, nullptr, argv, environ) == 0;
}

}  // namespace updateclient
