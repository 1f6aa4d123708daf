#include "updateclient/updater_launch.h"

#include <spawn.h>
#include <sys/stat.h>

#include <string>

#include "platform/code_signature.h"
#include "platform/codepage.h"
#include "platform/url_download.h"

extern char** environ;

namespace updateclient {

bool FileExists(std::string_view path) {
  if (path.empty()) return false;
  struct stat entry {};
  return stat(platform::GbkToUtf8(path).c_str(), &entry) == 0 && !S_ISDIR(entry.st_mode);
}

bool PassesUpdaterCheck(const autostudy::Settings& settings, std::string_view path) {
  return platform::VerifyProgramSignature(path, settings.publisherKeyFile, settings.publisherName);
}

bool StartProgram(std::string_view path, std::string_view argument) {
  // The downloader writes the updater without an execute bit.
  platform::MarkExecutable(path);
  std::string program = platform::GbkToUtf8(path);
  std::string argumentUtf8 = platform::GbkToUtf8(argument);

  char* argv[] = {program.data(), argumentUtf8.data(), nullptr};
  pid_t child = 0;
  return posix_spawn(&child, program.c_str(), nullptr, nullptr, argv, environ) == 0;
}

}  // namespace updateclient
