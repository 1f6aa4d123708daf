#include "platform/download_transfer.h"

#include <curl/curl.h>

#include <cstring>

#include "platform/codepage.h"
#include "platform/tls_trust.h"
#include "platform/transfer_rules.h"

namespace platform {
namespace {

CURLM* Multi(void* multi) {
  return static_cast<CURLM*>(multi);
}
CURL* Easy(void* easy) {
  return static_cast<CURL*>(easy);
}

// Bytes that one network read may hand over at most; as large as the command-line tool's.
constexpr long kReceiveBufferSize = 102400;
// The session's own limit for connecting.
constexpr long kConnectTimeoutMs = 60000;
// Bytes gathered into one available count before libcurl is asked to hold further deliveries.
constexpr size_t kMaxAvailable = 256 * 1024;
// How long one wait for the network lasts before the transfer looks at its state again.
constexpr int kPollMs = 1000;

std::string UrlPart(CURLU* url, CURLUPart part, unsigned flags = 0) {
  char* text = nullptr;
  if (curl_url_get(url, part, &text, flags) != CURLUE_OK) return {};
  std::string result(text);
  curl_free(text);
  return result;
}

std::u16string_view UpToZero(std::u16string_view text) {
  return text.substr(0, text.find(u'\0'));
}

TransferFailure KindOf(CURLcode result) {
  switch (result) {
    case CURLE_OPERATION_TIMEDOUT:
      return TransferFailure::kTooSlow;
    case CURLE_FILESIZE_EXCEEDED:
    case CURLE_WRITE_ERROR:  // OnBody refuses what goes beyond kMaxProgramBytes
      return TransferFailure::kTooLarge;
    default:
      return TransferFailure::kNetwork;
  }
}

}  // namespace

std::optional<CrackedUrl> CrackUrl(std::u16string_view url) {
  std::string utf8 = Utf16ToUtf8(UpToZero(url));
  CURLU* parsed = curl_url();
  if (!parsed) return std::nullopt;
  std::optional<CrackedUrl> result;
  if (curl_url_set(parsed, CURLUPART_URL, utf8.c_str(), 0) == CURLUE_OK) {
    std::string scheme = UrlPart(parsed, CURLUPART_SCHEME);
    if (scheme == "http" || scheme == "https") {
      CrackedUrl cracked;
      cracked.scheme = scheme == "https" ? kUrlSchemeHttps : kUrlSchemeHttp;
      cracked.host = Utf8ToUtf16(UrlPart(parsed, CURLUPART_HOST));
      cracked.port = std::stoi(UrlPart(parsed, CURLUPART_PORT, CURLU_DEFAULT_PORT));
      cracked.path = Utf8ToUtf16(UrlPart(parsed, CURLUPART_PATH));
      std::string query = UrlPart(parsed, CURLUPART_QUERY);
      std::string fragment = UrlPart(parsed, CURLUPART_FRAGMENT);
      cracked.extra = Utf8ToUtf16((query.empty() ? "" : "?" + query) +
                                  (fragment.empty() ? "" : "#" + fragment));
      result = std::move(cracked);
    }
  }
  curl_url_cleanup(parsed);
  return result;
}

void TransferAlert::Queue() {
  std::lock_guard lock(mutex_);
  queued_ = true;
  if (multi_) curl_multi_wakeup(Multi(multi_));
}

bool TransferAlert::Queued() const {
  std::lock_guard lock(mutex_);
  return queued_;
}

void TransferAlert::Attach(void* multi) {
  std::lock_guard lock(mutex_);
  multi_ = multi;
}

void TransferAlert::Detach() {
  std::lock_guard lock(mutex_);
  multi_ = nullptr;
}

DownloadTransfer::DownloadTransfer(std::u16string_view agent, TransferAlert& alert)
    : alert_(alert), multi_(curl_multi_init()), easy_(curl_easy_init()) {
  agent_ = Utf16ToUtf8(UpToZero(agent));
  if (multi_) alert_.Attach(multi_);
  errorBuffer_.assign(CURL_ERROR_SIZE, '\0');
  if (easy_) curl_easy_setopt(Easy(easy_), CURLOPT_ERRORBUFFER, errorBuffer_.data());
}

DownloadTransfer::~DownloadTransfer() {
  if (multi_) alert_.Detach();
  if (started_) curl_multi_remove_handle(Multi(multi_), Easy(easy_));
  curl_easy_cleanup(Easy(easy_));
  curl_multi_cleanup(Multi(multi_));
  curl_slist_free_all(static_cast<curl_slist*>(headers_));
}

bool DownloadTransfer::SessionOpened() const {
  return multi_ && easy_;
}

bool DownloadTransfer::Connect(std::u16string_view host, int port) {
  host_ = Utf16ToUtf8(UpToZero(host));
  port_ = port;
  return SessionOpened() && !host_.empty() && port > 0 && port <= 65535;
}

bool DownloadTransfer::OpenRequest(std::u16string_view verb, std::u16string_view objectName,
                                   std::u16string_view version, bool secure) {
  CURL* easy = Easy(easy_);
  std::string url = (secure ? "https://" : "http://") + host_ + ":" + std::to_string(port_) +
                    Utf16ToUtf8(UpToZero(objectName));
  if (curl_easy_setopt(easy, CURLOPT_URL, url.c_str()) != CURLE_OK) return false;
  std::string method = Utf16ToUtf8(UpToZero(verb));
  if (method != "GET") curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
  std::u16string_view httpVersion = UpToZero(version);
  curl_easy_setopt(easy, CURLOPT_HTTP_VERSION,
                   httpVersion == u"HTTP/1.0" ? CURL_HTTP_VERSION_1_0 : CURL_HTTP_VERSION_1_1);
  curl_easy_setopt(easy, CURLOPT_USERAGENT, agent_.c_str());
  curl_easy_setopt(easy, CURLOPT_PROXY, "");  // no proxy, not even one named by the environment
  ApplyRedirectRule(easy, url, true);
  ApplyServerTrust(easy);
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs);
  ApplyMinimumRate(easy, kSlowTransferWindow);
  curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(kTransferLimit.count()));
  curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kMaxProgramBytes));
  curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, kReceiveBufferSize);
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
  return true;
}

// A new handle has libcurl's cookie engine off, and nothing here turns it on.
bool DownloadTransfer::DisableCookies() {
  return SessionOpened();
}

bool DownloadTransfer::SendRequest(std::u16string_view headers) {
  // Without accepted types the request names none, so libcurl's default Accept goes too.
  auto* list = curl_slist_append(nullptr, "Accept:");
  std::string text = Utf16ToUtf8(UpToZero(headers));
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find("\r\n", start);
    if (end == std::string::npos) end = text.size();
    if (end > start) list = curl_slist_append(list, text.substr(start, end - start).c_str());
    start = end + 2;
  }
  headers_ = list;
  curl_easy_setopt(Easy(easy_), CURLOPT_HTTPHEADER, list);
  started_ = curl_multi_add_handle(Multi(multi_), Easy(easy_)) == CURLM_OK;
  return started_;
}

bool DownloadTransfer::ReceiveResponse() {
  return Drive();
}

std::optional<size_t> DownloadTransfer::QueryDataAvailable() {
  if (!Drive()) return std::nullopt;
  return Available();
}

bool DownloadTransfer::ReadData(char* buffer, size_t count) {
  if (count > Available()) return false;
  std::memcpy(buffer, pending_.data() + pendingOffset_, count);
  pendingOffset_ += count;
  if (pendingOffset_ == pending_.size()) {
    pending_.clear();
    pendingOffset_ = 0;
  }
  return true;
}

bool DownloadTransfer::Drive() {
  while (true) {
    if (alert_.Queued() || !started_) return false;
    if (Available() > 0 || finished_) return true;
    if (failed_) return false;
    if (paused_) {
      // Hands over the delivery that libcurl held back; it lands in pending_ at once.
      paused_ = false;
      if (curl_easy_pause(Easy(easy_), CURLPAUSE_CONT) != CURLE_OK) {
        failed_ = true;
        error_ = {TransferFailure::kNetwork, "libcurl could not resume the transfer"};
      }
      continue;
    }
    int running = 0;
    if (curl_multi_perform(Multi(multi_), &running) != CURLM_OK) {
      failed_ = true;
      error_ = {TransferFailure::kNetwork, "libcurl could not drive the transfer"};
      continue;
    }
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(Multi(multi_), &left)) {
      if (message->msg != CURLMSG_DONE) continue;
      if (message->data.result == CURLE_OK) {
        finished_ = true;
      } else {
        failed_ = true;
        const char* words = errorBuffer_.c_str();
        error_ = {KindOf(message->data.result),
                  *words ? words : curl_easy_strerror(message->data.result)};
      }
    }
    if (Available() > 0 || finished_ || failed_) continue;
    curl_multi_poll(Multi(multi_), nullptr, 0, kPollMs, nullptr);
  }
}

// What arrives in one pass over the network is one available count. The count stays small
// enough to be read while it is still in the cache: beyond that, libcurl holds the delivery.
size_t DownloadTransfer::OnBody(char* data, size_t size, size_t count, void* self) {
  auto* transfer = static_cast<DownloadTransfer*>(self);
  if (transfer->delivered_ + size * count > kMaxProgramBytes) return 0;  // fails the transfer
  if (transfer->Available() >= kMaxAvailable) {
    transfer->paused_ = true;
    return CURL_WRITEFUNC_PAUSE;
  }
  transfer->pending_.append(data, size * count);
  transfer->delivered_ += size * count;
  return size * count;
}

}  // namespace platform
