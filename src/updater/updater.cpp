#include "updater/updater.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <system_error>
#include <thread>

#include "platform/code_signature.h"
#include "platform/codepage.h"
#include "platform/transfer_rules.h"
#include "platform/url_download.h"
#include "updateprotocol/update_protocol.h"
#include "weblib/charset.h"
#include "weblib/header_list.h"
#include "weblib/http_client.h"
#include "weblib/json_document.h"
#include "weblib/text.h"

namespace updater {
namespace {

constexpr std::string_view kMissingArgument = "下载参数不完整，请不要直接运行本软件";
constexpr std::string_view kFetching = "正在获取，请稍等";
constexpr std::string_view kUpdating = "正在更新...";
constexpr std::string_view kNoDownloadLink = "获取不到下载链接！";
constexpr std::string_view kUpdateSucceeded = "更新成功！请重新打开软件！";
constexpr std::string_view kUpdateFailed = "更新失败！请联系管理员";
constexpr int kProgressMaximum = 1000;

// What the download thread is given, and what it hands back.
struct DownloadState {
  std::string address;
  std::string path;
  UpdaterView* progressView = nullptr;  // null: no progress display
  int32_t result = platform::kDownloadFailed;
  platform::TransferError error;
};

void RunDownloadThread(DownloadState& state) {
  UpdaterView* view = state.progressView;
  if (view) {
    view->SetProgressRange(0, kProgressMaximum);
    view->SetProgressPosition(0);
  }
  state.result = platform::UrlDownloadToFile(
      state.address, state.path,
      [view](uint64_t progress, uint64_t total) {
        if (view) view->SetProgressPosition(ProgressPosition(progress, total));
      },
      &state.error);
}

// The user runs the new program as soon as we say so: only the offered release may stay, ready
// to run; any other file is deleted.
bool KeepIfOfferedRelease(const UpdaterContext& context, const std::string& path,
                          std::string_view version) {
  if (IsOfferedRelease(context, path, version)) {
    platform::MarkExecutable(path);
    return true;
  }
  std::remove(platform::GbkToUtf8(path).c_str());
  return false;
}

// Only a version newer than the running one (when known), named safely and offered over HTTPS,
// is fetched at all: an older one would be a rollback. Empty when the offer is acceptable, else
// what is wrong with it.
std::string RefusalOf(const UpdaterContext& context, std::string_view url,
                      std::string_view version) {
  if (!IsUsableVersionText(version)) return "版本号不能用作文件名";
  if (!context.runningVersion.empty() &&
      updateclient::CompareVersionText(version, context.runningVersion) <= 0) {
    return "更新服务提供的 " + std::string(version) + " 版不比正在运行的 " +
           context.runningVersion + " 版新";
  }
  if (!platform::IsHttpsAddress(platform::GbkToUtf8(url))) {
    return "下载地址不是 HTTPS 地址：" + std::string(url);
  }
  return {};
}

std::string Failed(const std::string& what) {
  return std::string(kUpdateFailed) + "\n" + what;
}

}  // namespace

UpdaterContext::UpdaterContext(autostudy::Settings settings, std::string programDirectory,
                               UpdaterView& view)
    : settings(std::move(settings)),
      programDirectory(std::move(programDirectory)),
      updateServiceAddress(this->settings.updateServiceBase + "klb/updatebytervane"),
      view(view) {}

void StartUpdate(UpdaterContext& context, const std::vector<std::string>& arguments) {
  if (arguments.empty()) {
    context.view.ShowMessage(std::string(kMissingArgument));
    context.view.EndProgram();
    return;
  }
  context.productTitle = arguments.front();
  if (arguments.size() > 1) context.runningVersion = arguments[1];
  context.view.SetStatusText(std::string(kFetching));
  context.view.SetCaption(std::string(kUpdating));
  try {
    std::thread([&context] { RunUpdate(context); }).detach();
  } catch (const std::system_error&) {
    context.view.ShowMessage(Failed("无法启动更新线程"));
  }
}

void RunUpdate(UpdaterContext& context) {
  weblib::JsonDocument document;
  const std::string answer = FetchUpdateInfo(context);
  if (answer.empty()) {
    context.view.EndProgram();
    return;
  }
  document.Parse(updateclient::ProductSection(answer, context.productTitle));

  const std::string url = document.GetText("url");
  if (url.empty()) {
    context.view.SetStatusText(std::string(kNoDownloadLink));
    context.view.ShowMessage(std::string(kNoDownloadLink));
    return;
  }
  const std::string version = document.GetText("version");
  context.view.SetStatusText(document.GetText("content"));

  const std::string refusal = RefusalOf(context, url, version);
  if (!refusal.empty()) {
    context.view.ShowMessage(Failed(refusal));
    return;
  }
  // The user learns at once which version comes and where it goes.
  const std::string path = context.programDirectory + "/" + context.productTitle + version + ".exe";
  context.view.SetCaption("正在更新到 " + version + " 版...");
  // First, so that long release notes cannot push it out of the label.
  context.view.SetStatusText("新版本将保存为：" + path + "\n\n" + document.GetText("content"));
  if (const auto failure = DownloadWithProgress(url, path, &context.view, true)) {
    context.view.ShowMessage(Failed("下载 " + url + " 没有完成：" + failure->boxReason));
  } else if (!KeepIfOfferedRelease(context, path, version)) {
    context.view.ShowMessage(Failed("下载的文件不是发布者签名的 " + version + " 版"));
  } else {
    context.view.ShowMessage(std::string(kUpdateSucceeded) + "\n" + version + " 版已保存为：" +
                             path);
    context.view.EndProgram();
  }
}

std::string FetchUpdateInfo(const UpdaterContext& context) {
  weblib::HeaderList headers;
  headers.Add("User-Agent", updateclient::kUpdateUserAgent);
  weblib::HttpRequestOptions request;
  request.method = weblib::HttpMethod::kPost;
  request.maxResponseBytes = updateclient::kMaxUpdateAnswerBytes;
  request.postText = std::string(updateclient::kUpdateRequestBody);
  request.extraHeaders = headers.ToHeaderText();
  return weblib::ConvertCharset(weblib::SendHttpRequest(context.updateServiceAddress, request));
}

std::optional<updateclient::FailureText> DownloadWithProgress(std::string_view address,
                                                              std::string_view path,
                                                              UpdaterView* progressView,
                                                              bool showProgress) {
  DownloadState state;
  state.address = std::string(address);
  state.path = std::string(path);
  state.progressView = showProgress ? progressView : nullptr;
  // The caller is the worker thread, which has no window messages of its own to keep serving.
  try {
    std::thread(RunDownloadThread, std::ref(state)).join();
  } catch (const std::system_error&) {
    return updateclient::FailureText{"the download thread could not start", "无法启动下载线程"};
  }
  if (state.result == platform::kDownloadOk) return std::nullopt;
  return updateclient::DescribeTransferFailure(state.error);
}

int ProgressPosition(uint64_t progress, uint64_t total) {
  if (total == 0) return 0;
  // More bytes than announced keep the bar full rather than overflow the conversion.
  double perMille =
      std::floor(static_cast<double>(progress) * kProgressMaximum / static_cast<double>(total));
  return static_cast<int>(std::min(perMille, static_cast<double>(kProgressMaximum)));
}

bool IsUsableVersionText(std::string_view version) {
  // No byte of a GBK double-byte character is below 0x40 or 0x7F, so a plain scan is safe.
  for (unsigned char c : version) {
    if (c < 0x20 || c == 0x7F) return false;
  }
  // GBK-aware: a double-byte character's second byte may equal "\".
  for (std::string_view part : {"\\", "/", ":", ".."}) {
    if (weblib::FindText(version, part) != -1) return false;
  }
  return true;
}

bool IsOfferedRelease(const UpdaterContext& context, const std::string& path,
                      std::string_view version) {
  const std::optional<platform::SignedRelease> release =
      platform::VerifiedProgramRelease(path, context.settings.publisherKeyPem);
  return release && !context.settings.publisherName.empty() &&
         release->signer == platform::GbkToUtf8(context.settings.publisherName) &&
         release->product == platform::GbkToUtf8(context.productTitle) &&
         release->role == updateclient::kRoleProgram &&
         release->version == platform::GbkToUtf8(version);
}

}  // namespace updater
