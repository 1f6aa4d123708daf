#include <unistd.h>

#include <string>

#include "platform/command_line.h"
#include "platform/files.h"
#include "platform/user_folders.h"
#include "settings/settings.h"
#include "shell/main_program.h"
#include "shell/startup.h"
#include "updateclient/program_handover.h"

int main(int argc, char** argv) {
  // Answered before Qt starts: --help works without a display, and nothing goes to the network.
  const platform::ProgramUsage usage{
      "autostudy", autostudy::kProgramVersion, "",
      "Works through the courses of the e-learning platform in an embedded browser.\n"
      "Every start asks the update service to confirm this version and ends when it cannot."};
  const auto line = platform::ParseCommandLine(usage, platform::ProgramArguments(argc, argv));
  if (const auto status = platform::AnswerCommandLine(line)) return *status;

  // A newer version that the updater could not put beside a read-only program takes over.
  const autostudy::Settings& settings = autostudy::BuildSettings();
  const std::string newer = updateclient::NewerSavedRelease(
      settings, platform::UserDataDirectory(platform::EnvironmentDataHomes()),
      autostudy::kProductTitle, autostudy::kProgramVersion);
  if (!newer.empty()) {
    const std::string path = platform::NativePath(newer);
    argv[0] = const_cast<char*>(path.c_str());
    execv(path.c_str(), argv);  // returns only on failure: this version goes on
  }
  return autostudy::RunMainProgram(argc, argv, settings);
}
