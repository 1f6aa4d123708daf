#include "shell/startup.h"

#include <QApplication>
#include <QMessageBox>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "appcore/activity_log.h"
#include "appcore/app_context.h"
#include "appcore/file_io.h"
#include "browser/browser_host.h"
#include "platform/codepage.h"
#include "shell/lifecycle.h"

namespace autostudy {
namespace {

// A box needs a screen that someone looks at; offscreen and the minimal platform have none.
bool ShowsBoxes() {
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return false;
  const QString platform = QGuiApplication::platformName();
  return platform != QStringLiteral("offscreen") && platform != QStringLiteral("minimal");
}

// Start-up ends before the window is of use: the reason goes to the terminal and, when the
// program ends for a failure, to a box in the program's own words, since a start from the menu
// has no terminal to read. Only a hand-over (status 0) is no failure; the program started then
// shows its own window.
[[noreturn]] void EndStartUp(const std::string& reason, const std::string& boxText, int status) {
  const std::string line = platform::GbkToUtf8(reason);
  std::fprintf(stderr, "autostudy: %s\n", line.c_str());
  std::fflush(stderr);
  if (status != 0 && ShowsBoxes()) {
    // The box stands alone: the empty main window behind it would look like a start.
    for (QWidget* window : QApplication::topLevelWidgets()) window->hide();
    QMessageBox box(QMessageBox::NoIcon, QString::fromUtf8(u8"信息："),
                    QString::fromStdString(platform::GbkToUtf8(boxText)), QMessageBox::Ok);
    box.exec();
  }
  std::exit(status);
}

}  // namespace

void OnMainWindowCreated(AppContext& context, void* browserHostWindow) {
  ClearStudyState(context);
  context.programVersion = kProgramVersion;
  context.productTitle = kProductTitle;
  context.updateServiceAddress = context.settings.updateServiceBase + "klb/" + "updatebytervane/";
  const UpdateCheckOutcome update = context.services.checkForUpdate(context);
  if (update.next != UpdateCheckOutcome::Next::kGoOn) {
    const bool handedOver = update.next == UpdateCheckOutcome::Next::kHandedOver;
    EndStartUp(update.endReason, update.boxText, handedOver ? 0 : kStartFailedStatus);
  }

  const auto dataDirectory = context.services.chooseDataDirectory(context.programDirectory);
  if (!dataDirectory) EndStartUp(dataDirectory.Reason(), kNoDataFolderText, kStartFailedStatus);
  context.dataDirectory = dataDirectory.Value();
  context.services.keepLog(context);
  if (IsOpenToOthers(context.dataDirectory)) {
    AddLogLine(context, "数据文件夹 " + context.dataDirectory +
                            " 无法设为仅本人可读,其中的登录信息和日志其他用户也能看到");
  }
  context.services.deployKit(context, context.dataDirectory);
  std::string folder;
  InitializeKit(context, {}, 0, folder);

  auto& options = context.browserOpenOptions;
  for (int field : browser::BrowserOpenOptions::kSwitchFields) options.Number(field) = 1;
  options.Text(browser::BrowserOpenOptions::kDataFolderField) = context.dataDirectory;
  options.Text(browser::BrowserOpenOptions::kTrustedCaField) = context.settings.caPem;
  OpenBrowser(context, context.browser, true, browserHostWindow,
              context.settings.siteAddress + "usercenter/index", options);
  RegisterBrowserHandlers(context);
  AddLogLine(context, "Quillora,启动就绪");
}

}  // namespace autostudy
