#include "shell/main_program.h"

#include <QApplication>
#include <vector>

#include "appcore/activity_log.h"
#include "appcore/app_context.h"
#include "platform/files.h"
#include "platform/tls_trust.h"
#include "qtbridge/qt_text.h"
#include "qtbridge/translations.h"
#include "shell/desktop_notifier.h"
#include "shell/lifecycle.h"
#include "shell/main_window.h"
#include "shell/program_identity.h"
#include "shell/program_services.h"
#include "shell/qt_clock.h"
#include "shell/sleep_inhibitor.h"
#include "shell/startup.h"

namespace autostudy {

int RunMainProgram(int argc, char** argv, const Settings& settings,
                   std::function<void(AppContext&, MainWindowView&)> afterStartup) {
  // The browser engine comes from the kit library, loaded later: it needs shared contexts.
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  NameTheApplication();
  std::vector<char*> qtArguments = ArgumentsUnderProgramName(argc, argv);
  QApplication application(argc, qtArguments.data());
  qtbridge::LoadChineseQtTranslations();
  // The update service is trusted as these settings say, also when they are not the build's.
  platform::SetExtraCaPem(settings.caPem);
  AppContext& context =
      InitializeGlobals(settings, platform::ProgramDirectory(), std::make_shared<QtClock>());
  DesktopNotifier notifier(qtbridge::ToQString(kProductTitle));
  // Closing the window ends the process with _exit, also mid-task: the kernel then closes logind's
  // lock and the bus connection, and the desktop's services drop what a caller that left held.
  SleepInhibitor inhibitor([&context](const std::string& line) { AddLogLine(context, line); });
  context.services = ProgramServices(notifier, inhibitor);
  const auto window = OpenMainWindow(context);
  notifier.RaiseOnClick(window.get());
  if (afterStartup) afterStartup(context, *window);
  return application.exec();
}

}  // namespace autostudy
