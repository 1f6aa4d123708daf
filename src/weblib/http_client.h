#pragma once

// One blocking HTTP request through the platform request object: the caller's header text is
// completed with default headers and normalised, cookies are sent and the cookies that the server
// sets are merged back. Texts are GBK; bodies are bytes. Failures give an empty body.

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {
class HttpRequest;
}

namespace weblib {

enum class HttpMethod { kGet, kPost, kHead, kPut, kOptions, kDelete, kTrace, kConnect };

// The optional parameters of SendHttpRequest, in their order. Out and in/out parameters are
// pointers: null means absent and nothing is written back; an absent cookies differs from one
// that points at an empty text (which sends an empty Cookie header).
struct HttpRequestOptions {
  HttpMethod method = HttpMethod::kGet;    // a value outside the eight sends GET
  std::string postText;                    // body when postBytes is empty, with every method
  std::string* cookies = nullptr;          // in/out: cookies to send, merged text on return
  std::string* returnedCookies = nullptr;  // out: cookies the response set, or the merged text
  std::string extraHeaders;                // header lines separated by CR LF
  std::string* responseHeaders = nullptr;  // out
  int* status = nullptr;                   // out
  bool noRedirect = false;
  std::string postBytes;   // raw body, sent instead of postText when not empty
  std::string proxy;       // "host:port", empty for none
  int timeoutSeconds = 0;  // -1: the object's own; 0 or less: 15 s; else seconds
  std::string proxyUser;
  std::string proxyPassword;
  int credentialTarget = 1;  // 1: credentials for the proxy, 0: for the server
  platform::HttpRequest* requestObject = nullptr;  // reused when given; stays the caller's
  bool autoMergeCookies = true;
  bool completeHeaders = true;
  bool normalizeHeaderNames = true;
  uint64_t maxResponseBytes = 0;  // a larger body fails the request; 0: the object's own limit
};

// Sends one request and returns the response body; empty when the request failed. Besides the
// time-outs for each phase, the whole exchange has a limit: the four phase limits added up.
std::string SendHttpRequest(std::string_view url, const HttpRequestOptions& options = {});

// Header names in capitalised form ("x-requested-with" -> "X-Requested-With"); lines without a
// colon are dropped and the result has no CR LF at its end.
std::string NormalizeHeaderText(std::string_view text);

// The trimmed part of a header line before / after its first colon; empty without a colon.
std::string HeaderName(std::string_view line);
std::string HeaderValue(std::string_view line);

}  // namespace weblib
