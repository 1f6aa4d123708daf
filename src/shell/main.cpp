#include <string>

#include "platform/command_line.h"
#include "platform/files.h"
#include "settings/settings.h"
#include "shell/main_program.h"
#include "shell/startup.h"

int main(int argc, char** argv) {
  // Answered before Qt starts: --help works without a display, and nothing goes to the network.
  const platform::ProgramUsage usage{
      "autostudy", autostudy::kProgramVersion, "",
      "Works through the courses of the e-learning platform in an embedded browser.\n"
      "Every start asks the update service to confirm this version and ends when it cannot."};
  const auto line = platform::ParseCommandLine(usage, platform::ProgramArguments(argc, argv));
  if (const auto status = platform::AnswerCommandLine(line)) return *status;

  const autostudy::Settings& settings = autostudy::BuildSettings();
  return autostudy::RunMainProgram(argc, argv, settings);
}
