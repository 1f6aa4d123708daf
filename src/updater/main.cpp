// update.exe: started by the main program with the product title and its own version as
// arguments (the title alone from older main programs).

#include <unistd.h>

#include <QApplication>
#include <QTimer>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "platform/tls_trust.h"
#include "settings/settings.h"
#include "updater/updater.h"
#include "updater/updater_window.h"

int main(int argc, char** argv) {
  // Taken before Qt sees the command line; the program path is left out.
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) arguments.push_back(platform::Utf8ToGbk(argv[i]));

  QApplication application(argc, argv);
  platform::SetExtraCaPem(autostudy::BuildSettings().caPem);
  updater::UpdaterWindow window;
  updater::UpdaterContext context(
      autostudy::BuildSettings(),
      platform::Utf8ToGbk(QCoreApplication::applicationDirPath().toStdString()), window);
  window.show();
  QTimer::singleShot(0, &window, [&] { updater::StartUpdate(context, arguments); });
  application.exec();
  // The worker or the download may still be running: the process ends here, at once, without
  // taking the window away from under them.
  _exit(0);
}
