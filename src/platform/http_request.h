#pragma once

// The HTTP request object that SendHttpRequest drives (stand-in for "WinHttp.WinHttpRequest.5.1"),
// on libcurl. Texts are GBK and cross into UTF-8 for the wire (address, header names and values,
// a text body); what comes back is GBK again, except the raw response body. Like the COM object,
// no member throws: a step that fails leaves the request failed, and the later reads give empty
// bytes, empty text and status 0.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

inline constexpr int kProxySettingProxy = 2;      // SetProxy: use the named proxy server
inline constexpr int kOptionEnableRedirects = 6;  // SetOption: follow redirects (default on)
inline constexpr int kCredentialsForServer = 0;   // SetCredentials targets
inline constexpr int kCredentialsForProxy = 1;

class HttpRequest {
 public:
  // A new request object; null when one cannot be made.
  static std::unique_ptr<HttpRequest> Create();
  ~HttpRequest();
  HttpRequest(const HttpRequest&) = delete;
  HttpRequest& operator=(const HttpRequest&) = delete;

  // Milliseconds for name resolution, connecting, sending and receiving; 0 or less puts no limit
  // on that phase. The object's own values hold until this is called: no resolve limit, 60 s to
  // connect, 30 s for sending and for receiving. Send and receive limits apply to a stall. The
  // whole exchange, redirects included, ends after the four limits added up, a phase without a
  // limit counting 60 s (so 180 s with the object's own values). An exchange that moves fewer
  // than kMinTransferRate bytes a second (transfer_rules.h) ends after kSlowTransferWindow, or
  // after the longer of the send and receive limits.
  void SetTimeouts(int resolveMs, int connectMs, int sendMs, int receiveMs);
  // The largest response body accepted (16 MiB until set); a larger one fails the request.
  void SetMaxResponseSize(uint64_t bytes);
  // Setting kProxySettingProxy sends through proxyServer ("host:port"); any other setting goes
  // direct. Proxies named by the environment are never used.
  void SetProxy(int setting, std::string_view proxyServer);
  // Starts a new synchronous request: method name and absolute http or https address. Redirects
  // follow the process-wide rule (see transfer_rules.h). Clears
  // the headers and credentials of the previous request and its response.
  void Open(std::string_view method, std::string_view url);
  void SetOption(int option, bool value);
  // Credentials for a server (kCredentialsForServer) or proxy (kCredentialsForProxy) that asks
  // for authentication. Call after Open.
  void SetCredentials(std::string_view user, std::string_view password, int target);
  // Sets (or replaces) one request header; names or values that would break the header block
  // are refused. A "Proxy-Authorization" header goes to the proxy only, never to the server.
  void SetRequestHeader(std::string_view name, std::string_view value);
  // Sends the request with a text body (GBK, sent as UTF-8) or a byte body, and reads the whole
  // response. Any method may carry a body; an empty body sends none (POST and PUT announce
  // Content-Length: 0). Besides the headers set, the object sends only Host, its own agent when
  // none is set, and what the body needs.
  void SendText(std::string_view text);
  void SendBytes(std::string_view bytes);

  std::string ResponseBody() const;
  // One "Name: value" line per header of the final response, separated by CR LF, without the
  // status line.
  std::string GetAllResponseHeaders() const;
  int Status() const;

 private:
  HttpRequest() = default;
  void Send(std::string_view body);
  void ClearResponse();

  struct Timeouts {
    int resolveMs = 0;
    int connectMs = 60000;
    int sendMs = 30000;
    int receiveMs = 30000;
  };

  void* curl_ = nullptr;  // CURL*
  Timeouts timeouts_;
  uint64_t maxResponseBytes_ = 16 * 1024 * 1024;
  std::string proxy_;
  bool followRedirects_ = true;

  bool opened_ = false;
  std::string method_;
  std::string url_;
  std::vector<std::pair<std::string, std::string>> headers_;  // UTF-8
  std::string user_, password_;
  int credentialTarget_ = -1;

  int status_ = 0;
  std::string body_;
  std::string responseHeaders_;  // GBK, CR LF separated
};

}  // namespace platform
