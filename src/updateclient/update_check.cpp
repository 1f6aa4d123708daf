/*
 * Decides at each start whether the main program goes on, hands over to the updater or ends with a
 * reason. RunUpdateCheck first deals with update.exe in the program folder, fetching it through
 * FetchUpdater and the shared download task list when it is absent. Only then does it ask the
 * service for a version, and comparing that with the running one picks the outcome.
 */
#include "updateclient/update_check.h"

#include <chrono>
#include <cstdio>
#include <string>

#include "appcore/activity_log.h"
#include "appcore/app_context.h"
#include "platform/files.h"
#include "platform/result.h"
#include "updateclient/download_task.h"
#include "updateclient/updater_launch.h"
#include "updateprotocol/update_protocol.h"
#include "weblib/charset.h"
#include "weblib/http_client.h"
#include "weblib/json_document.h"
#include "weblib/text.h"

namespace updateclient {

namespace {

// Fetches the updater under a name of its own and gives it its real name only when it is
// complete and passes the updater check: an interrupted or refused fetch leaves no update.exe,
// so the next start fetches again. The wait is bounded like the download itself.
platform::Status FetchUpdater(autostudy::AppContext& context, const std::string& updaterPath) {
  const std::string fetching = updaterPath + ".download";
  StartDownloadTask(context.downloadTasks, context.settings.updaterDownloadAddress, fetching);
  // Waits for the whole task list to empty, not just for this task. The extra five seconds leave a
  // task that hits its own limit time to stop the transfer and remove its record. If no thread
  // could be started, no record was added, and the tests below decide.
  const bool ended =
      WaitForDownloadTasks(context.downloadTasks, kDownloadTaskLimit + std::chrono::seconds(5));
  const std::string fetchingFile = platform::NativePath(fetching);
  std::string failure;
  // The order matters: the rename is itself the last condition, so it is attempted only once the
  // download has ended and the file has passed the check under its temporary name.
  if (!ended) {
    failure = "the download of the updater did not end in time";
  } else if (!platform::IsFile(fetching)) {
    failure = "the updater could not be downloaded";
  } else if (!PassesUpdaterCheck(context.settings, fetching)) {
    failure = "the downloaded updater is not signed by the publisher";
  } else if (std::rename(fetchingFile.c_str(), platform::NativePath(updaterPath).c_str()) != 0) {
    failure = "the downloaded updater cannot be put in place";
  }
  if (failure.empty()) return platform::Succeeded();
  std::remove(fetchingFile.c_str());
  return platform::Status::Failure(failure);
}

}  // namespace

UpdateCheckOutcome RunUpdateCheck(autostudy::AppContext& context) {
  weblib::JsonDocument document;
  const std::string updaterPath = context.programDirectory + "/update.exe";
  const auto end = [](std::string reason) {
    return UpdateCheckOutcome{UpdateCheckOutcome::Next::kCannotStart, std::move(reason)};
  };
  const std::string service = "the update service at " + context.updateServiceAddress;

  // An updater that fails the check (cut short, damaged, or another publisher's) would block
  // every later update: it goes, and a fresh one is fetched in this same start.
  if (platform::IsFile(updaterPath) && !PassesUpdaterCheck(context.settings, updaterPath)) {
    std::remove(platform::NativePath(updaterPath).c_str());
  }
  // Also taken when the file was removed just above, which turns a rejected updater into a missing
  // one.
  if (!platform::IsFile(updaterPath)) {
    const platform::Status fetched = FetchUpdater(context, updaterPath);
    if (!fetched) {
      return end("update.exe is missing and could not be fetched from " +
                 context.settings.updaterDownloadAddress + " (" + fetched.Reason() +
                 "); check the network and that the program folder is writable");
    }
    return end("update.exe was missing and has now been fetched; start the program again");
  }

  weblib::HttpRequestOptions request;
  request.method = weblib::HttpMethod::kGet;
  // An answer above this limit counts as none and so ends in the empty-answer branch below.
  request.maxResponseBytes = updateclient::kMaxUpdateAnswerBytes;
  request.postText = std::string(kUpdateRequestBody);
  request.extraHeaders = "User-Agent: " + std::string(kUpdateUserAgent);
  const std::string answer =
      weblib::ConvertCharset(weblib::SendHttpRequest(context.updateServiceAddress, request));
  if (answer.empty()) {
    return end(service + " gave no answer; check the network and that the service runs");
  }

  // The section is cut out first, then its escaped quotes are restored so that it can be parsed as
  // JSON: {&quot;version&quot;:&quot;1.1.5&quot;} becomes {"version":"1.1.5"}.
  const std::string section =
      weblib::ReplaceAll(ProductSection(answer, context.productTitle), "&quot;", "\"");
  document.Parse(section);
  if (section.empty()) {
    return end(service + " lists no release of this product; check the service's answer");
  }
  const std::string version = document.GetText("version");
  if (version.empty()) {
    return end(service + " names no version of this product; check the service's answer");
  }

  // With "1.1.4" running, an offered "1.1.3" gives 1 and ends the start, "1.1.5" gives -1 and
  // leads to the updater, and "1.1.4" gives 0 and falls through to the caption.
  const int order = CompareVersionText(context.programVersion, version);
  if (order > 0) {
    return end(service + " offers version " + version + ", older than this program's " +
               context.programVersion + "; check the service's answer");
  }
  // Checked again right before the start, because the removal at the top may have failed and a
  // network request lies in between. Without a passing updater, start-up goes on with the running
  // version.
  if (order < 0 && platform::IsFile(updaterPath) &&
      PassesUpdaterCheck(context.settings, updaterPath)) {
    // The updater reads these by position: the title selects its section of the answer, and the
    // version makes it turn down an offer that is not newer.
    StartProgram(updaterPath, {context.productTitle, context.programVersion});
    return {UpdateCheckOutcome::Next::kHandedOver,
            "version " + version + " is available; the updater has been started"};
  }

  const std::string caption = context.productTitle + " V" + context.programVersion;
  context.window.SetCaption(caption);
  autostudy::AddLogLine(context, caption);
  return {};
}

}  // namespace updateclient
