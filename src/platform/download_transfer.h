#pragma once

// The plain GET transfer behind the file downloader (stand-in for the WinHTTP session,
// connection and request functions), on libcurl. Texts are UTF-16 as WinHTTP takes them. The
// body is pulled: QueryDataAvailable reports the bytes that have arrived and not been read yet
// (what one pass over the network brought, up to 256 KiB), ReadData takes them. Cookies, proxies
// and content decoding are never used; HTTPS certificates are validated. Redirects follow the
// process-wide rule (transfer_rules.h); a body beyond kMaxProgramBytes fails the transfer, and so
// does one that stays below kMinTransferRate for kSlowTransferWindow (30 s, nothing at all
// arriving included) or is still running after kTransferLimit.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Ten minutes: the start-up fetch of the small updater program, on a slow line too.
inline constexpr std::chrono::milliseconds kTransferLimit = std::chrono::minutes(10);

inline constexpr int kUrlSchemeHttp = 1;
inline constexpr int kUrlSchemeHttps = 2;

struct CrackedUrl {
  int scheme = 0;
  std::u16string host;
  int port = 0;
  std::u16string path;   // "/" when the address has none
  std::u16string extra;  // "?query#fragment" part, or empty
};

// Splits an http or https address (stand-in for WinHttpCrackUrl); nullopt for anything else.
std::optional<CrackedUrl> CrackUrl(std::u16string_view url);

// A wake-up for a transfer's thread (stand-in for an APC queued to it): Queue interrupts the
// waits of the transfer that uses it, and Queued tells the transfer's owner that it came.
// What ended a transfer, or the file it fed, before the body was complete.
enum class TransferFailure {
  kNone,
  kTooSlow,  // below the minimum rate for the slow-transfer window, or beyond kTransferLimit
  kTooLarge,
  kNetwork,  // anything else the network or the server did
  kTargetNotWritten,
};

struct TransferError {
  TransferFailure kind = TransferFailure::kNone;
  std::string detail;  // libcurl's own words (UTF-8), for the terminal
};

class TransferAlert {
 public:
  void Queue();
  bool Queued() const;

 private:
  friend class DownloadTransfer;
  void Attach(void* multi);
  void Detach();

  mutable std::mutex mutex_;
  bool queued_ = false;
  void* multi_ = nullptr;  // CURLM* of the transfer waiting on this alert
};

class DownloadTransfer {
 public:
  // Opens a session with the agent string; waits of the transfer end early when alert is queued.
  DownloadTransfer(std::u16string_view agent, TransferAlert& alert);
  ~DownloadTransfer();
  DownloadTransfer(const DownloadTransfer&) = delete;
  DownloadTransfer& operator=(const DownloadTransfer&) = delete;

  bool SessionOpened() const;
  bool Connect(std::u16string_view host, int port);
  // objectName is the path with its query; secure asks for HTTPS.
  bool OpenRequest(std::u16string_view verb, std::u16string_view objectName,
                   std::u16string_view version, bool secure);
  bool DisableCookies();
  // Sends the request with the given header lines (CR LF separated) and no body.
  bool SendRequest(std::u16string_view headers);
  // Waits for the response head.
  bool ReceiveResponse();
  // Bytes ready to read: more than 0 while the body goes on, 0 at its end; nullopt when the
  // transfer failed or was interrupted.
  std::optional<size_t> QueryDataAvailable();
  // Moves count bytes (at most the available count) into buffer.
  bool ReadData(char* buffer, size_t count);
  // Why the transfer failed; kind kNone while it has not.
  const TransferError& Error() const { return error_; }

 private:
  // Runs the transfer until body bytes are waiting or it has ended; false when it failed or the
  // alert came.
  bool Drive();
  size_t Available() const { return pending_.size() - pendingOffset_; }
  static size_t OnBody(char* data, size_t size, size_t count, void* self);

  TransferAlert& alert_;
  void* multi_ = nullptr;  // CURLM*
  void* easy_ = nullptr;   // CURL*
  std::string agent_;
  std::string host_;
  int port_ = 0;
  void* headers_ = nullptr;  // curl_slist*
  bool started_ = false;
  bool finished_ = false;
  bool paused_ = false;  // libcurl holds a delivery until pending_ has been read
  bool failed_ = false;
  TransferError error_;
  std::string errorBuffer_;  // CURLOPT_ERRORBUFFER
  std::string pending_;  // delivered, not yet read
  uint64_t delivered_ = 0;
  size_t pendingOffset_ = 0;
};

}  // namespace platform
