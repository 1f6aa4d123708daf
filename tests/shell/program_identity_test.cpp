#include "shell/program_identity.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QStringList>
#include <cstdlib>
#include <string>
#include <vector>

namespace autostudy {
namespace {

// Starts an application as a saved version is started, by its own file name; ends with 0 when
// it goes by the installed program's names.
[[noreturn]] void StartAsTheSavedVersion() {
  std::string program = "/home/u/.local/share/autostudy/Quillora全自动学习工具1.1.5.exe";
  std::string option = "--flag";
  char* argv[] = {program.data(), option.data(), nullptr};
  int argc = 2;
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  NameTheApplication();
  std::vector<char*> arguments = ArgumentsUnderProgramName(argc, argv);
  QGuiApplication application(argc, arguments.data());
  const bool named = QCoreApplication::arguments() == QStringList{"autostudy", "--flag"} &&
                     QCoreApplication::applicationName() == "autostudy" &&
                     QGuiApplication::desktopFileName() == "autostudy";
  std::exit(named ? 0 : 1);
}

// Qt builds the window class from argv[0]'s name and the application name, the Wayland app id
// and the desktop-entry hint from the desktop file name. In a child, since a process has one
// application.
TEST(ProgramIdentityTest, ASavedVersionGoesByTheInstalledProgramsNames) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(StartAsTheSavedVersion(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace autostudy
