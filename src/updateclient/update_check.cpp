#include "updateclient/update_check.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "appcore/activity_log.h"
#include "appcore/app_context.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/user_folders.h"
#include "updateclient/download_task.h"
#include "updateclient/program_handover.h"
#include "updateclient/updater_launch.h"
#include "updateprotocol/transfer_failure_text.h"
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
std::optional<FailureText> FetchUpdater(autostudy::AppContext& context,
                                        const std::string& updaterPath) {
  const std::string fetching = updaterPath + ".download";
  std::shared_ptr<const platform::TransferError> transferError;
  StartDownloadTask(context.downloadTasks, context.settings.updaterDownloadAddress, fetching, 0,
                    &transferError);
  const bool ended =
      WaitForDownloadTasks(context.downloadTasks, kDownloadTaskLimit + std::chrono::seconds(5));
  const std::string fetchingFile = platform::NativePath(fetching);
  std::optional<FailureText> failure;
  if (!ended) {
    failure = {"the download of the updater did not end in time", "下载没有按时结束"};
  } else if (transferError && (failure = DescribeTransferFailure(*transferError))) {
    // A transfer that gave up leaves part of a file: its own error is the cause.
  } else if (!platform::IsFile(fetching)) {
    failure = {"the server sent no file", "服务器没有发来文件"};
  } else if (!PassesUpdaterCheck(context.settings, fetching)) {
    failure = {"the downloaded updater is not signed by the publisher",
               "下载的文件没有发布者的有效签名"};
  } else if (std::rename(fetchingFile.c_str(), platform::NativePath(updaterPath).c_str()) != 0) {
    failure = {"the downloaded updater cannot be put in place", "下载的文件无法放入程序文件夹"};
  }
  if (failure) std::remove(fetchingFile.c_str());
  return failure;
}

// Where the updater may have saved a newer version: beside this program, or in the user's data
// folder when this program's folder is read-only.
std::vector<std::string> SavedReleaseFolders(const autostudy::AppContext& context) {
  std::vector<std::string> folders{context.programDirectory};
  const std::string dataFolder = platform::UserDataDirectory(platform::EnvironmentDataHomes());
  if (!dataFolder.empty() && dataFolder != context.programDirectory) {
    folders.push_back(dataFolder);
  }
  return folders;
}

}  // namespace

UpdateCheckOutcome RunUpdateCheck(autostudy::AppContext& context) {
  weblib::JsonDocument document;
  const std::string updaterPath = context.programDirectory + "/update.exe";
  const auto end = [](std::string reason, std::string boxText) {
    return UpdateCheckOutcome{UpdateCheckOutcome::Next::kCannotStart, std::move(reason),
                              std::move(boxText)};
  };
  const std::string service = "the update service at " + context.updateServiceAddress;
  const std::string askAdministrator = "请联系管理员！";

  // An updater that fails the check (cut short, damaged, or another publisher's) would block
  // every later update: it goes, and a fresh one is fetched in this same start.
  if (platform::IsFile(updaterPath) && !PassesUpdaterCheck(context.settings, updaterPath)) {
    std::remove(platform::NativePath(updaterPath).c_str());
  }
  if (!platform::IsFile(updaterPath)) {
    const std::optional<FailureText> failure = FetchUpdater(context, updaterPath);
    if (failure) {
      return end("update.exe is missing and could not be fetched from " +
                     context.settings.updaterDownloadAddress + " (" + failure->reason +
                     "); check the network and that the program folder is writable",
                 "更新程序 update.exe 缺失，从 " + context.settings.updaterDownloadAddress +
                     " 下载失败：" + failure->boxReason +
                     "。请检查网络，并确认程序文件夹可以写入！");
    }
    // The check goes on in this start; the fetched updater serves a newer version at once.
    autostudy::AddLogLine(context, "已下载更新程序 " + updaterPath);
  }

  weblib::HttpRequestOptions request;
  request.method = weblib::HttpMethod::kGet;
  request.maxResponseBytes = updateclient::kMaxUpdateAnswerBytes;
  request.postText = std::string(kUpdateRequestBody);
  request.extraHeaders = "User-Agent: " + std::string(kUpdateUserAgent);
  const std::string answer =
      weblib::ConvertCharset(weblib::SendHttpRequest(context.updateServiceAddress, request));
  if (answer.empty()) {
    return end(service + " gave no answer; check the network and that the service runs",
               "更新服务（" + context.updateServiceAddress +
                   "）没有回答，请检查网络，并确认更新服务正在运行！");
  }

  const std::string section =
      weblib::ReplaceAll(ProductSection(answer, context.productTitle), "&quot;", "\"");
  document.Parse(section);
  if (section.empty()) {
    return end(service + " lists no release of this product; check the service's answer",
               "更新服务的回答中没有本软件的版本信息，" + askAdministrator);
  }
  const std::string version = document.GetText("version");
  if (version.empty()) {
    return end(service + " names no version of this product; check the service's answer",
               "更新服务没有给出本软件的版本号，" + askAdministrator);
  }

  // A version the updater saved runs while the service still offers it (or a newer one, which
  // that version then fetches itself); one it no longer offers was taken back.
  if (!WasHandedOver()) {
    const std::optional<SavedRelease> saved =
        NewerSavedRelease(context.settings, SavedReleaseFolders(context), context.productTitle,
                          context.programVersion, kRunningProgram);
    if (saved && CompareVersionText(version, saved->version) >= 0) {
      if (HandOverTo(*saved)) {
        return {UpdateCheckOutcome::Next::kHandedOver,
                "version " + saved->version + " saved at " + saved->path + " has been started", ""};
      }
      autostudy::AddLogLine(context, "已保存的 " + saved->version + " 版（" + saved->path +
                                         "）无法启动，仍运行 " + context.programVersion + " 版");
    } else if (saved) {
      autostudy::AddLogLine(context, "更新服务不再提供已保存的 " + saved->version + " 版（" +
                                         saved->path + "），本次不启动它");
    }
  }

  const int order = CompareVersionText(context.programVersion, version);
  if (order > 0) {
    return end(service + " offers version " + version + ", older than this program's " +
                   context.programVersion + "; check the service's answer",
               "更新服务提供的 " + version + " 版比本软件的 " + context.programVersion + " 版旧，" +
                   askAdministrator);
  }
  if (order < 0 && platform::IsFile(updaterPath) &&
      PassesUpdaterCheck(context.settings, updaterPath)) {
    StartProgram(updaterPath, {context.productTitle, context.programVersion});
    return {UpdateCheckOutcome::Next::kHandedOver,
            "version " + version + " is available; the updater has been started", ""};
  }

  const std::string caption = context.productTitle + " V" + context.programVersion;
  context.window.SetCaption(caption);
  autostudy::AddLogLine(context, caption);
  return {};
}

}  // namespace updateclient
