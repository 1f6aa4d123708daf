#pragma once

// Downloads one address into one file with progress reports (stand-in for URLDownloadToFile
// with a bind-status callback), on libcurl. Redirects follow the process-wide rule (see
// transfer_rules.h); HTTPS certificates are validated like every other request of the process
// (see tls_trust.h). A body beyond kMaxProgramBytes, a transfer that stays below
// kMinTransferRate for a minute (nothing at all arriving included), or one still running after
// 30 minutes, fails the download.

#include <cstdint>
#include <functional>
#include <string_view>

#include "platform/download_transfer.h"

namespace platform {

inline constexpr int32_t kDownloadOk = 0;                                     // S_OK
inline constexpr int32_t kDownloadFailed = static_cast<int32_t>(0x80004005);  // E_FAIL

// Bytes received so far and the announced total (0 while unknown).
using DownloadProgress = std::function<void(uint64_t progress, uint64_t total)>;

// Fetches url into path (both GBK texts), reporting progress while data arrives and once more
// at the end. kDownloadOk when the whole body has been written; anything else, including an
// HTTP status of 400 or more, is kDownloadFailed and leaves no file behind (an earlier file of
// that name stays as it was). When error is given it learns why a download failed, as the
// bind-status callback's stop notice tells it (kind kNone after a success).
int32_t UrlDownloadToFile(std::string_view url, std::string_view path,
                          const DownloadProgress& onProgress, TransferError* error = nullptr);

// Gives a downloaded program (GBK path) its execute bit: whoever may read it may run it.
void MarkExecutable(std::string_view path);

}  // namespace platform
