#pragma once

// The command-line conventions of both programs: --help and --version answer and end the
// program before any window or network, an unknown option is a usage error.

#include <optional>
#include <string>
#include <vector>

namespace platform {

struct ProgramUsage {
  std::string name;  // as the user types it
  std::string version;
  std::string synopsis;  // what follows the name in the usage line, e.g. "[TITLE [VERSION]]"
  std::string summary;   // one or more lines shown by --help below the usage line
};

struct CommandLineOutcome {
  bool endNow = false;  // the program answers and ends without starting
  int exitStatus = 0;
  std::string standardOutput;
  std::string standardError;
  std::vector<std::string> positional;  // the arguments that are not options, in order
};

// Reads the arguments (program name left out). "--" ends the options; a lone "-" is positional.
CommandLineOutcome ParseCommandLine(const ProgramUsage& usage,
                                    const std::vector<std::string>& arguments);

// Writes the outcome's texts to the standard streams; the exit status when the program must end
// now.
std::optional<int> AnswerCommandLine(const CommandLineOutcome& outcome);

}  // namespace platform
