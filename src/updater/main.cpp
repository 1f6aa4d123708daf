// update.exe: started by the main program with the product title and its own version as
// arguments (the title alone from older main programs).

#include <unistd.h>

#include <QApplication>
#include <QTimer>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/command_line.h"
#include "platform/files.h"
#include "platform/tls_trust.h"
#include "platform/user_folders.h"
#include "qtbridge/qt_text.h"
#include "qtbridge/translations.h"
#include "settings/settings.h"
#include "updater/updater.h"
#include "updater/updater_window.h"

int main(int argc, char** argv) {
  // Taken before Qt sees the command line; the program path is left out.
  const platform::ProgramUsage usage{
      "update.exe", AUTOSTUDY_UPDATER_VERSION, "TITLE [VERSION]",
      "Fetches the newest version of the main program named TITLE into this folder.\n"
      "The main program starts it with its product title and its running VERSION."};
  const auto line = platform::ParseCommandLine(usage, platform::ProgramArguments(argc, argv));
  // Answered before Qt starts: no display and no network needed.
  if (const auto status = platform::AnswerCommandLine(line)) return *status;
  const std::vector<std::string>& arguments = line.positional;

  QApplication application(argc, argv);
  qtbridge::LoadChineseQtTranslations();
  const autostudy::Settings& settings = autostudy::BuildSettings();
  platform::SetExtraCaPem(settings.caPem);
  updater::UpdaterWindow window;
  // A program folder the user cannot write (a system-wide install): the new version goes to the
  // user's data folder, where the installed program looks for it at its next start.
  std::string saveDirectory = qtbridge::FromQString(QCoreApplication::applicationDirPath());
  if (!platform::IsWritableDirectory(saveDirectory)) {
    saveDirectory = platform::UserDataDirectory(platform::EnvironmentDataHomes());
    std::filesystem::create_directories(platform::NativePath(saveDirectory));
  }
  updater::UpdaterContext context(settings, saveDirectory, window);
  window.show();
  QTimer::singleShot(0, &window, [&] { updater::StartUpdate(context, arguments); });
  application.exec();
  // The worker or the download may still be running: the process ends here, at once, without
  // taking the window away from under them.
  _exit(0);
}
