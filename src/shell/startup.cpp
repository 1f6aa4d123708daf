#include "shell/startup.h"

#include <QApplication>
#include <QMessageBox>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "appcore/activity_log.h"
#include "appcore/app_context.h"
#include "browser/browser_host.h"
#include "platform/codepage.h"
#include "shell/lifecycle.h"

namespace autostudy {
namespace {

// Without a folder for the kit and the profile the browser cannot start: say so, in the terminal
// and in a box, instead of failing later on the kit with a misleading reason.
[[noreturn]] void EndWithoutDataFolder(const std::string& reason) {
  const std::string line = platform::GbkToUtf8(reason);
  std::fprintf(stderr, "autostudy: %s\n", line.c_str());
  std::fflush(stderr);
  if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
    QMessageBox::critical(nullptr, QString::fromUtf8(u8"信息："), QString::fromStdString(line));
  }
  std::exit(1);
}

}  // namespace

void OnMainWindowCreated(AppContext& context, void* browserHostWindow) {
  ClearStudyState(context);
  context.programVersion = kProgramVersion;
  context.productTitle = kProductTitle;
  context.updateServiceAddress = context.settings.updateServiceBase + "klb/" + "updatebytervane/";
  context.services.checkForUpdate(context);

  const auto dataDirectory = context.services.chooseDataDirectory(context.programDirectory);
  if (!dataDirectory) EndWithoutDataFolder(dataDirectory.Reason());
  context.dataDirectory = dataDirectory.Value();
  context.services.keepLog(context);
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
