#include "updateclient/update_check.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "appcore/activity_log.h"
#include "appcore/app_context.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "updateclient/download_task.h"
#include "updateclient/updater_launch.h"
#include "updateprotocol/update_protocol.h"
#include "weblib/charset.h"
#include "weblib/http_client.h"
#include "weblib/json_document.h"
#include "weblib/text.h"

namespace updateclient {

int CompareVersionText(std::string_view left, std::string_view right) {
  // std::string_view compares through char_traits<char>, which orders bytes as unsigned.
  const int order = left.compare(right);
  return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

UpdateCheckResult RunUpdateCheck(autostudy::AppContext& context) {
  weblib::JsonDocument document;
  const std::string updaterPath = context.programDirectory + "/update.exe";

  if (!platform::IsFile(updaterPath)) {
    StartDownloadTask(context.downloadTasks, context.settings.updaterDownloadAddress, updaterPath);
    WaitForDownloadTasks(context.downloadTasks);
    // The downloader keeps whatever body came back, an error page too; such a file is no
    // updater and would stop the next start from fetching a real one.
    if (platform::IsFile(updaterPath) && !PassesUpdaterCheck(context.settings, updaterPath)) {
      std::remove(platform::GbkToUtf8(updaterPath).c_str());
    }
    return UpdateCheckResult::kEndProgram;
  }

  weblib::HttpRequestOptions request;
  request.method = weblib::HttpMethod::kGet;
  request.postText = std::string(kUpdateRequestBody);
  request.extraHeaders = "User-Agent: " + std::string(kUpdateUserAgent);
  const std::string answer =
      weblib::ConvertCharset(weblib::SendHttpRequest(context.updateServiceAddress, request));
  if (answer.empty()) return UpdateCheckResult::kEndProgram;

  const std::string section =
      weblib::ReplaceAll(ProductSection(answer, context.productTitle), "&quot;", "\"");
  document.Parse(section);
  if (section.empty()) return UpdateCheckResult::kEndProgram;
  const std::string version = document.GetText("version");
  if (version.empty()) return UpdateCheckResult::kEndProgram;

  const int order = CompareVersionText(context.programVersion, version);
  if (order > 0) return UpdateCheckResult::kEndProgram;
  if (order < 0 && platform::IsFile(updaterPath) &&
      PassesUpdaterCheck(context.settings, updaterPath)) {
    StartProgram(updaterPath, context.productTitle);
    return UpdateCheckResult::kEndProgram;
  }

  const std::string caption = context.productTitle + " V" + context.programVersion;
  context.window.SetCaption(caption);
  autostudy::AddLogLine(context, caption);
  return UpdateCheckResult::kGoOn;
}

void CheckForUpdate(autostudy::AppContext& context) {
  if (RunUpdateCheck(context) == UpdateCheckResult::kEndProgram) std::exit(0);
}

}  // namespace updateclient
