#include "shell/startup.h"

#include "appcore/activity_log.h"
#include "appcore/app_context.h"
#include "browser/browser_host.h"
#include "shell/lifecycle.h"

namespace autostudy {

void OnMainWindowCreated(AppContext& context, void* browserHostWindow) {
  ClearStudyState(context);
  context.programVersion = kProgramVersion;
  context.productTitle = kProductTitle;
  context.updateServiceAddress = context.settings.updateServiceBase + "klb/" + "updatebytervane/";
  context.services.checkForUpdate(context);

  context.dataDirectory = context.programDirectory + "/DaTa";
  context.services.deployKit(context, context.dataDirectory);
  std::string folder;
  InitializeKit(context, {}, 0, folder);

  auto& options = context.browserOpenOptions;
  for (int field : browser::BrowserOpenOptions::kSwitchFields) options.Number(field) = 1;
  options.Text(browser::BrowserOpenOptions::kDataFolderField) = context.dataDirectory;
  OpenBrowser(context, context.browser, true, browserHostWindow,
              context.settings.siteAddress + "usercenter/index", options);
  RegisterBrowserHandlers(context);
  AddLogLine(context, "Quillora,启动就绪");
}

}  // namespace autostudy
