// update.exe: started by the main program with the product title and its own version as
// arguments (the title alone from older main programs).

#include <unistd.h>

#include <QApplication>
#include <QTimer>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/tls_trust.h"
#include "qtbridge/qt_text.h"
#include "settings/settings.h"
#include "updater/updater.h"
#include "updater/updater_window.h"

int main(int argc, char** argv) {
  // Taken before Qt sees the command line; the program path is left out.
  const std::vector<std::string> arguments = platform::ProgramArguments(argc, argv);

  QApplication application(argc, argv);
  const autostudy::Settings& settings = autostudy::BuildSettings();
  platform::SetExtraCaPem(settings.caPem);
  updater::UpdaterWindow window;
  updater::UpdaterContext context(
      settings, qtbridge::FromQString(QCoreApplication::applicationDirPath()), window);
  window.show();
  QTimer::singleShot(0, &window, [&] { updater::StartUpdate(context, arguments); });
  application.exec();
  // The worker or the download may still be running: the process ends here, at once, without
  // taking the window away from under them.
  _exit(0);
}
