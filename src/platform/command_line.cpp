/*
 * Sorts a program's arguments into positional ones and options, and settles whether the program
 * goes on. ParseCommandLine prints nothing and only fills a CommandLineOutcome; AnswerCommandLine
 * then writes its texts and returns the exit status, or nullopt when the program should continue.
 */
#include "platform/command_line.h"

#include <cstdio>

namespace platform {
namespace {

constexpr int kUsageError = 2;

std::string UsageLine(const ProgramUsage& usage) {
  return "Usage: " + usage.name + " [OPTION]" + (usage.synopsis.empty() ? "" : " ") +
         usage.synopsis + "\n";
}

std::string HelpText(const ProgramUsage& usage) {
  return UsageLine(usage) + usage.summary + "\n\n" +
         "Options:\n"
         "  -h, --help     show this help and exit\n"
         "  -V, --version  show the version and exit\n";
}

}  // namespace

CommandLineOutcome ParseCommandLine(const ProgramUsage& usage,
                                    const std::vector<std::string>& arguments) {
  CommandLineOutcome outcome;
  bool optionsEnded = false;
  for (const std::string& argument : arguments) {
    // An empty argument and a lone "-" count as positional, and so does everything after "--",
    // even "--help". The size test also guards the look at the first character.
    if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
      outcome.positional.push_back(argument);
    } else if (argument == "--") {
      optionsEnded = true;
    } else if (argument == "--help" || argument == "-h") {
      // The first option that ends the run wins: later arguments are not examined, so "--help
      // --bad" shows the help without an error.
      outcome.endNow = true;
      outcome.standardOutput = HelpText(usage);
      return outcome;
    } else if (argument == "--version" || argument == "-V") {
      outcome.endNow = true;
      outcome.standardOutput = usage.name + " " + usage.version + "\n";
      return outcome;
    } else {
      outcome.endNow = true;
      outcome.exitStatus = kUsageError;
      outcome.standardError = usage.name + ": unknown option '" + argument + "'\n" +
                              UsageLine(usage) + "Try '" + usage.name +
                              " --help' for more information.\n";
      return outcome;
    }
  }
  return outcome;
}

std::optional<int> AnswerCommandLine(const CommandLineOutcome& outcome) {
  std::fputs(outcome.standardOutput.c_str(), stdout);
  std::fputs(outcome.standardError.c_str(), stderr);
  // Flushing here gets the texts out even if the caller then ends the process without stdio's
  // usual cleanup.
  std::fflush(stdout);
  std::fflush(stderr);
  if (!outcome.endNow) return std::nullopt;
  return outcome.exitStatus;
}

}  // namespace platform
