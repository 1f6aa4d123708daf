#include "platform/url_download.h"

#include <curl/curl.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "platform/codepage.h"
#include "platform/tls_trust.h"
#include "platform/transfer_rules.h"

namespace platform {
namespace {

// A connection that never comes up, a transfer that crawls (or stands still) for a minute, and
// one that goes on too long: thirty minutes bring a new main program over a slow line.
constexpr long kConnectTimeoutSeconds = 60;
constexpr std::chrono::seconds kSlowWindow{60};
constexpr long kTransferLimitSeconds = 30 * 60;

struct Transfer {
  std::FILE* file = nullptr;
  uint64_t written = 0;
  bool tooLarge = false;
  int writeError = 0;  // errno of a write to the file that failed
  const DownloadProgress* onProgress = nullptr;
  curl_off_t reportedNow = -1;
  curl_off_t reportedTotal = -1;
};

size_t WriteChunk(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  // A body beyond the cap fails the download (a short return makes libcurl stop).
  if (transfer->written + size * count > kMaxProgramBytes) {
    transfer->tooLarge = true;
    return 0;
  }
  transfer->written += size * count;
  const size_t stored = std::fwrite(data, size, count, transfer->file) * size;
  if (stored != size * count) transfer->writeError = errno;
  return stored;
}

// Why libcurl ended the transfer, in the kinds every download of the process tells.
TransferError ErrorOf(CURLcode result, const Transfer& transfer, const char* words) {
  if (transfer.tooLarge || result == CURLE_FILESIZE_EXCEEDED)
    return {TransferFailure::kTooLarge, "the body is larger than a program may be"};
  if (transfer.writeError != 0)
    return {TransferFailure::kTargetNotWritten, std::strerror(transfer.writeError)};
  const std::string detail = *words ? words : curl_easy_strerror(result);
  if (result == CURLE_OPERATION_TIMEDOUT) return {TransferFailure::kTooSlow, detail};
  return {TransferFailure::kNetwork, detail};
}

int ReportProgress(void* user, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t) {
  auto* transfer = static_cast<Transfer*>(user);
  if (*transfer->onProgress && (now != transfer->reportedNow || total != transfer->reportedTotal)) {
    transfer->reportedNow = now;
    transfer->reportedTotal = total;
    (*transfer->onProgress)(static_cast<uint64_t>(now), static_cast<uint64_t>(total));
  }
  return 0;
}

}  // namespace

int32_t UrlDownloadToFile(std::string_view url, std::string_view path,
                          const DownloadProgress& onProgress, TransferError* error) {
  TransferError ignored;
  TransferError& why = error ? *error : ignored;
  why = {};
  const auto failed = [&why](TransferFailure kind, std::string detail) {
    why = {kind, std::move(detail)};
    return kDownloadFailed;
  };
  if (url.empty()) return failed(TransferFailure::kNetwork, "no address to download");
  if (path.empty()) return failed(TransferFailure::kTargetNotWritten, "no file to write");
  const std::string target = GbkToUtf8(path);
  // The body goes to a file beside the target and takes its name only when complete.
  const std::string partial = target + ".part";

  // libcurl's own words on a failure; it must outlive the handle.
  char words[CURL_ERROR_SIZE] = "";
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
  if (!curl) return failed(TransferFailure::kNetwork, "libcurl could not start");
  Transfer transfer;
  transfer.onProgress = &onProgress;
  transfer.file = std::fopen(partial.c_str(), "wb");
  if (!transfer.file) return failed(TransferFailure::kTargetNotWritten, std::strerror(errno));

  const std::string address = GbkToUtf8(url);
  CURL* handle = curl.get();
  curl_easy_setopt(handle, CURLOPT_URL, address.c_str());
  ApplyRedirectRule(handle, address, true);
  curl_easy_setopt(handle, CURLOPT_TIMEOUT, kTransferLimitSeconds);
  curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kMaxProgramBytes));
  curl_easy_setopt(handle, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(handle, CURLOPT_PROXY, "");  // like every request of the process: direct
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
  ApplyMinimumRate(handle, kSlowWindow);
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &WriteChunk);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &ReportProgress);
  curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &transfer);
  curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, words);
  ApplyServerTrust(handle);

  const CURLcode result = curl_easy_perform(handle);
  if (result != CURLE_OK) why = ErrorOf(result, transfer, words);
  const bool written = std::fclose(transfer.file) == 0;
  if (result == CURLE_OK && (!written || std::rename(partial.c_str(), target.c_str()) != 0)) {
    why = {TransferFailure::kTargetNotWritten, std::strerror(errno)};
  }
  if (why.kind != TransferFailure::kNone) {
    std::remove(partial.c_str());
    return kDownloadFailed;
  }

  // The last report carries the final count, as the platform's end-of-data notification does.
  curl_off_t received = 0;
  curl_off_t total = -1;
  curl_easy_getinfo(handle, CURLINFO_SIZE_DOWNLOAD_T, &received);
  curl_easy_getinfo(handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &total);
  if (onProgress)
    onProgress(static_cast<uint64_t>(received), static_cast<uint64_t>(total < 0 ? 0 : total));
  return kDownloadOk;
}

void MarkExecutable(std::string_view path) {
  const std::string file = GbkToUtf8(path);
  struct stat entry {};
  if (stat(file.c_str(), &entry) != 0) return;
  const mode_t readBits = entry.st_mode & (S_IRUSR | S_IRGRP | S_IROTH);
  chmod(file.c_str(), (entry.st_mode & 07777) | (readBits >> 2));
}

}  // namespace platform
