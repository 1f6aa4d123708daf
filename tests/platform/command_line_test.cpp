/*
 * Feeds argument lists to the command line parser and checks the outcome it returns: whether the
 * program should end now, with which exit status and texts, or run on with its positional
 * arguments. One parameterized test body judges every row of the table, and the parser gets the
 * same usage description each time.
 */
#include "platform/command_line.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;

// The expected texts in the table and in the test body spell out this name, version and synopsis,
// so they have to change together.
const platform::ProgramUsage kUsage{"update.exe", "1.1.4", "TITLE [VERSION]",
                                    "Fetches the newest version."};

// One argument list, without the program's own name, and the outcome expected for it.
struct LineCase {
  const char* name;
  std::vector<std::string> arguments;
  bool endNow;
  int exitStatus;
  std::string outputSays;  // empty: nothing on standard output
  std::string errorSays;   // empty: nothing on standard error
  std::vector<std::string> positional;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in place of a dump
// of its bytes.
void PrintTo(const LineCase& lineCase, std::ostream* out) {
  *out << lineCase.name;
}

class CommandLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(CommandLineTest, AnswersOrRuns) {
  const LineCase& expected = GetParam();
  const platform::CommandLineOutcome outcome =
      platform::ParseCommandLine(kUsage, expected.arguments);

  EXPECT_EQ(outcome.endNow, expected.endNow);
  EXPECT_EQ(outcome.exitStatus, expected.exitStatus);
  // An empty expectation needs its own branch: HasSubstr("") matches every string and would let
  // unexpected output pass.
  if (expected.outputSays.empty()) {
    EXPECT_THAT(outcome.standardOutput, IsEmpty());
  } else {
    EXPECT_THAT(outcome.standardOutput, HasSubstr(expected.outputSays));
  }
  if (expected.errorSays.empty()) {
    EXPECT_THAT(outcome.standardError, IsEmpty());
  } else {
    EXPECT_THAT(outcome.standardError, HasSubstr(expected.errorSays));
    EXPECT_THAT(outcome.standardError, HasSubstr("Usage: update.exe [OPTION] TITLE [VERSION]"));
  }
  // Positional arguments count only when the program runs on. "Quillora --help" ends at once, so
  // the empty list in its row is not compared.
  if (!outcome.endNow) {
    EXPECT_EQ(outcome.positional, expected.positional);
  }
}

// Besides 0 for an answer, status 2 marks a usage error. A single-dash word is reported whole,
// "-platform" and not "-p". After "--" even "--help" is positional, and the "--" itself is
// dropped.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineTest,
    ::testing::Values(
        LineCase{"NoArguments", {}, false, 0, "", "", {}},
        LineCase{
            "TitleAndVersionRun", {"Quillora", "1.1.4"}, false, 0, "", "", {"Quillora", "1.1.4"}},
        LineCase{"Help",
                 {"--help"},
                 true,
                 0,
                 "Usage: update.exe [OPTION] TITLE [VERSION]\n"
                 "Fetches the newest version.",
                 "",
                 {}},
        LineCase{"ShortHelp", {"-h"}, true, 0, "--version", "", {}},
        LineCase{"Version", {"--version"}, true, 0, "update.exe 1.1.4\n", "", {}},
        LineCase{"ShortVersion", {"-V"}, true, 0, "update.exe 1.1.4\n", "", {}},
        LineCase{"HelpAfterTitleStillAnswers", {"Quillora", "--help"}, true, 0, "Usage:", "", {}},
        LineCase{"UnknownLongOption", {"--verbose"}, true, 2, "", "unknown option '--verbose'", {}},
        LineCase{"UnknownShortOption", {"-x", "Quillora"}, true, 2, "", "unknown option '-x'", {}},
        LineCase{"QtStyleOptionIsUnknownToo",
                 {"-platform", "offscreen"},
                 true,
                 2,
                 "",
                 "unknown option '-platform'",
                 {}},
        LineCase{"DoubleDashEndsOptions", {"--", "--help"}, false, 0, "", "", {"--help"}},
        LineCase{"LoneDashIsAnArgument", {"-"}, false, 0, "", "", {"-"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
