#include "platform/http_request.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>

#include "platform/codepage.h"
#include "platform/tls_trust.h"
#include "platform/transfer_rules.h"

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

// The object's own agent, sent when the caller sets none.
constexpr char kDefaultAgent[] = "Mozilla/4.0 (compatible; Win32; WinHttp.WinHttpRequest.5)";
// A phase without a limit of its own still counts this much toward the whole exchange's limit.
constexpr long kUnlimitedPhaseMs = 60000;

CURL* Handle(void* curl) {
  return static_cast<CURL*>(curl);
}

bool IsHeaderName(std::string_view name) {
  if (name.empty()) return false;
  for (unsigned char c : name) {
    if (c <= ' ' || c == ':' || c >= 0x7F) return false;
  }
  return true;
}

bool IsHeaderValue(std::string_view value) {
  return value.find_first_of("\r\n") == std::string_view::npos &&
         value.find('\0') == std::string_view::npos;
}

// Blanks around a header value are not part of it.
std::string_view TrimBlanks(std::string_view value) {
  size_t first = value.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return value.substr(first, value.find_last_not_of(" \t") - first + 1);
}

bool IsHttpAddress(const std::string& url) {
  std::string scheme = SchemeOf(url);
  return scheme == "http" || scheme == "https";
}

long PhaseMs(int limitMs) {
  return limitMs > 0 ? limitMs : kUnlimitedPhaseMs;
}

// The whole exchange, redirects included, may last as long as its phases together: a server
// that trickles a byte now and then never trips the stall limits, but runs into this.
long ExchangeLimitMs(int resolveMs, int connectMs, int sendMs, int receiveMs) {
  long total = 0;
  for (int phaseMs : {resolveMs, connectMs, sendMs, receiveMs}) total += PhaseMs(phaseMs);
  return total;
}

// The minimum rate never cuts short a silence that the send or receive limit allows.
std::chrono::seconds SlowWindow(int sendMs, int receiveMs) {
  const long longestMs = std::max(PhaseMs(sendMs), PhaseMs(receiveMs));
  return std::max<std::chrono::seconds>(
      kSlowTransferWindow,
      std::chrono::ceil<std::chrono::seconds>(std::chrono::milliseconds(longestMs)));
}

// What one Send collects from libcurl's callbacks.
struct Exchange {
  std::string body;
  uint64_t maxBody = 0;
  std::vector<std::string> headerLines;
  int sendMs = 0;
  int receiveMs = 0;
  bool requestStarted = false;
  Clock::time_point lastActivity;
  curl_off_t lastUp = -1;
  curl_off_t lastDown = -1;
};

// A body beyond the limit fails the request (a short return makes libcurl stop).
size_t CollectBody(char* data, size_t size, size_t count, void* exchange) {
  auto* e = static_cast<Exchange*>(exchange);
  if (e->body.size() + size * count > e->maxBody) return 0;
  e->body.append(data, size * count);
  return size * count;
}

// Keeps the header lines of the last response only: each status line (a redirect, a proxy's
// CONNECT answer, an interim 100) starts the collection over.
size_t CollectHeader(char* data, size_t size, size_t count, void* exchange) {
  auto& lines = static_cast<Exchange*>(exchange)->headerLines;
  std::string_view line(data, size * count);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (line.starts_with("HTTP/")) {
    lines.clear();
  } else if (!line.empty()) {
    lines.emplace_back(line);
  }
  return size * count;
}

// Each request on the connection (redirects included) starts the stall clock.
int StartStallClock(void* exchange, char*, char*, int, int) {
  auto* e = static_cast<Exchange*>(exchange);
  e->requestStarted = true;
  e->lastActivity = Clock::now();
  return CURL_PREREQFUNC_OK;
}

// The send and receive limits end a transfer in which no byte has moved for that long;
// connecting is bounded by libcurl's own connect time-out.
int CheckStall(void* exchange, curl_off_t, curl_off_t downNow, curl_off_t upTotal,
               curl_off_t upNow) {
  auto* e = static_cast<Exchange*>(exchange);
  if (!e->requestStarted) return 0;
  Clock::time_point now = Clock::now();
  if (downNow != e->lastDown || upNow != e->lastUp) {
    e->lastDown = downNow;
    e->lastUp = upNow;
    e->lastActivity = now;
    return 0;
  }
  bool sending = upTotal > 0 && upNow < upTotal;
  int limitMs = sending ? e->sendMs : e->receiveMs;
  return limitMs > 0 && now - e->lastActivity > std::chrono::milliseconds(limitMs);
}

}  // namespace

std::unique_ptr<HttpRequest> HttpRequest::Create() {
  CURL* curl = curl_easy_init();
  if (!curl) return nullptr;
  std::unique_ptr<HttpRequest> request(new HttpRequest);
  request->curl_ = curl;
  return request;
}

HttpRequest::~HttpRequest() {
  curl_easy_cleanup(Handle(curl_));
}

void HttpRequest::SetTimeouts(int resolveMs, int connectMs, int sendMs, int receiveMs) {
  timeouts_ = {resolveMs, connectMs, sendMs, receiveMs};
}

void HttpRequest::SetMaxResponseSize(uint64_t bytes) {
  maxResponseBytes_ = bytes;
}

void HttpRequest::SetProxy(int setting, std::string_view proxyServer) {
  proxy_ = setting == kProxySettingProxy ? GbkToUtf8(proxyServer) : std::string();
}

void HttpRequest::Open(std::string_view method, std::string_view url) {
  ClearResponse();
  headers_.clear();
  user_.clear();
  password_.clear();
  credentialTarget_ = -1;
  method_ = GbkToUtf8(method);
  url_ = GbkToUtf8(url);
  opened_ = IsHeaderName(method_) && IsHttpAddress(url_);
}

void HttpRequest::SetOption(int option, bool value) {
  if (option == kOptionEnableRedirects) followRedirects_ = value;
}

void HttpRequest::SetCredentials(std::string_view user, std::string_view password, int target) {
  if (!opened_ || (target != kCredentialsForServer && target != kCredentialsForProxy)) return;
  user_ = GbkToUtf8(user);
  password_ = GbkToUtf8(password);
  credentialTarget_ = target;
}

void HttpRequest::SetRequestHeader(std::string_view name, std::string_view value) {
  if (!opened_) return;
  std::string utf8Name = GbkToUtf8(name);
  std::string utf8Value = GbkToUtf8(TrimBlanks(value));
  if (!IsHeaderName(utf8Name) || !IsHeaderValue(utf8Value)) return;
  for (auto& [existingName, existingValue] : headers_) {
    if (curl_strequal(existingName.c_str(), utf8Name.c_str())) {
      existingValue = std::move(utf8Value);
      return;
    }
  }
  headers_.emplace_back(std::move(utf8Name), std::move(utf8Value));
}

void HttpRequest::SendText(std::string_view text) {
  Send(GbkToUtf8(text));
}

void HttpRequest::SendBytes(std::string_view bytes) {
  Send(bytes);
}

void HttpRequest::Send(std::string_view body) {
  ClearResponse();
  if (!opened_) return;
  CURL* curl = Handle(curl_);
  curl_easy_reset(curl);  // keeps the connection cache, so a reused object reuses connections

  curl_easy_setopt(curl, CURLOPT_URL, url_.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
  curl_easy_setopt(curl, CURLOPT_PROXY, proxy_.c_str());  // "" also ignores the environment
  curl_easy_setopt(curl, CURLOPT_USERAGENT, kDefaultAgent);
  ApplyRedirectRule(curl, url_, followRedirects_);
  ApplyServerTrust(curl);

  bool head = method_ == "HEAD";
  bool announcesBody = method_ == "POST" || method_ == "PUT";
  if (head) {
    curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
  } else if (!body.empty() || announcesBody) {
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
  }
  if (method_ != "GET" && method_ != "POST" && !head) {
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method_.c_str());
  } else if (method_ == "GET" && !body.empty()) {
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, "GET");
  }

  // libcurl adds "Accept: */*", a form Content-Type to every body and "Expect: 100-continue" to
  // larger ones; the request carries none of them unless the caller set them.
  curl_slist* serverHeaders = curl_slist_append(nullptr, "Expect:");
  serverHeaders = curl_slist_append(serverHeaders, "Accept:");
  curl_slist* proxyHeaders = nullptr;
  bool contentTypeSet = false;
  for (const auto& [name, value] : headers_) {
    // "Name;" is libcurl's form for a header with an empty value.
    std::string line = value.empty() ? name + ";" : name + ": " + value;
    if (curl_strequal(name.c_str(), "Proxy-Authorization")) {
      proxyHeaders = curl_slist_append(proxyHeaders, line.c_str());
    } else {
      serverHeaders = curl_slist_append(serverHeaders, line.c_str());
    }
    contentTypeSet = contentTypeSet || curl_strequal(name.c_str(), "Content-Type");
  }
  if (!contentTypeSet) serverHeaders = curl_slist_append(serverHeaders, "Content-Type:");
  curl_easy_setopt(curl, CURLOPT_HEADEROPT, CURLHEADER_SEPARATE);
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, serverHeaders);
  curl_easy_setopt(curl, CURLOPT_PROXYHEADER, proxyHeaders);

  if (credentialTarget_ == kCredentialsForServer) {
    curl_easy_setopt(curl, CURLOPT_USERNAME, user_.c_str());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, password_.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPAUTH, CURLAUTH_ANY);
  } else if (credentialTarget_ == kCredentialsForProxy) {
    curl_easy_setopt(curl, CURLOPT_PROXYUSERNAME, user_.c_str());
    curl_easy_setopt(curl, CURLOPT_PROXYPASSWORD, password_.c_str());
    curl_easy_setopt(curl, CURLOPT_PROXYAUTH, CURLAUTH_ANY);
  }

  // Name resolution and connecting share libcurl's one connect limit.
  long connectMs = timeouts_.resolveMs > 0 && timeouts_.connectMs > 0
                       ? timeouts_.resolveMs + timeouts_.connectMs
                       : std::max(timeouts_.connectMs, 0);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, connectMs);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS,
                   ExchangeLimitMs(timeouts_.resolveMs, timeouts_.connectMs, timeouts_.sendMs,
                                   timeouts_.receiveMs));
  ApplyMinimumRate(curl, SlowWindow(timeouts_.sendMs, timeouts_.receiveMs));
  curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(maxResponseBytes_));
  Exchange exchange;
  exchange.maxBody = maxResponseBytes_;
  exchange.sendMs = timeouts_.sendMs;
  exchange.receiveMs = timeouts_.receiveMs;
  curl_easy_setopt(curl, CURLOPT_PREREQFUNCTION, StartStallClock);
  curl_easy_setopt(curl, CURLOPT_PREREQDATA, &exchange);
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, CheckStall);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &exchange);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, CollectBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &exchange);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, CollectHeader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &exchange);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);

  CURLcode result = curl_easy_perform(curl);
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_slist_free_all(serverHeaders);
  curl_slist_free_all(proxyHeaders);
  if (result != CURLE_OK) return;

  status_ = static_cast<int>(status);
  body_ = std::move(exchange.body);
  std::string headerText;
  for (const std::string& line : exchange.headerLines) {
    if (!headerText.empty()) headerText += "\r\n";
    headerText += line;
  }
  responseHeaders_ = Utf8ToGbk(headerText);
}

void HttpRequest::ClearResponse() {
  status_ = 0;
  body_.clear();
  responseHeaders_.clear();
}

std::string HttpRequest::ResponseBody() const {
  return body_;
}

std::string HttpRequest::GetAllResponseHeaders() const {
  return responseHeaders_;
}

int HttpRequest::Status() const {
  return status_;
}

}  // namespace platform
