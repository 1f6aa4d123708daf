/*
 * Carries out one HTTP exchange on a platform request object, either the caller's or one made for
 * the call. The header text is completed with defaults, then normalised, then split into single
 * headers, so default lines take the same path as the caller's. Cookies travel apart from that
 * text: they are cleaned in the caller's string, sent, and merged there with those the response
 * sets. Settings and headers are applied before the send, and the response is read after it.
 */
#include "weblib/http_client.h"

#include <algorithm>
#include <memory>

#include "platform/http_request.h"
#include "weblib/cookies.h"
#include "weblib/text.h"

namespace weblib {
namespace {

constexpr std::string_view kLineBreak = "\r\n";
constexpr std::string_view kMethodNames[] = {"GET",     "POST",   "HEAD",  "PUT",
                                             "OPTIONS", "DELETE", "TRACE", "CONNECT"};
constexpr int kDefaultTimeoutMs = 15000;
constexpr int kCredentialsForProxy = 1;

// Appends each default line whose name the text does not mention anywhere (values included),
// ignoring case; Content-Type only for POST.
void CompleteHeaderText(std::string& headers, std::string_view url, bool post) {
  struct DefaultHeader {
    std::string_view searched;
    std::string line;
  };
  const DefaultHeader defaults[] = {
      {"Accept:", "Accept: */*"},
      {"Referer:", "Referer: " + std::string(url)},
      {"Accept-Language:", "Accept-Language: zh-cn"},
      {"User-Agent:", "User-Agent: Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)"},
  };
  for (const DefaultHeader& row : defaults) {
    if (FindText(headers, row.searched, 1, true) < 0) {
      // With no caller headers the text now begins with a line break; the empty first line has no
      // colon, so later splitting drops it.
      headers += kLineBreak;
      headers += row.line;
    }
  }
  if (post && FindText(headers, "Content-Type:", 1, true) < 0) {
    headers += kLineBreak;
    headers += "Content-Type: application/x-www-form-urlencoded";
  }
}

// Removes "Cookie:" in any letter case, wherever it stands.
void RemoveCookiePrefixes(std::string& cookies) {
  constexpr std::string_view kPrefix = "Cookie:";
  int64_t position = FindText(cookies, kPrefix, 1, true);
  while (position > 0) {
    cookies.erase(position - 1, kPrefix.size());
    // The search resumes where the prefix was cut out, since the following text has moved there:
    // "Cookie:Cookie:a=1" loses both prefixes.
    position = FindText(cookies, kPrefix, position, true);
  }
}

// A line without a colon names no header and is left out.
void SetHeaderLines(platform::HttpRequest& request, std::string_view headers) {
  if (FindText(headers, kLineBreak) < 0) {
    if (FindText(headers, ":") > 0) {
      request.SetRequestHeader(HeaderName(headers), HeaderValue(headers));
    }
    return;
  }
  for (const std::string& line : SplitText(headers, kLineBreak)) {
    if (FindText(line, ":") < 0) continue;
    // The name is compared case-sensitively below; a caller's "connection" matches only once
    // normalising has made it "Connection".
    std::string name = HeaderName(line);
    std::string value = HeaderValue(line);
    // The request object keeps its connection alive by itself.
    if (name == "Connection" && value == "keep-alive") continue;
    request.SetRequestHeader(name, value);
  }
}

int TimeoutMs(int timeoutSeconds) {
  if (timeoutSeconds <= 0) return kDefaultTimeoutMs;
  // Multiplied in 64 bits and capped, because 3000000 s would be 3000000000 ms, more than an int
  // holds.
  return static_cast<int>(std::min<int64_t>(int64_t{timeoutSeconds} * 1000, INT32_MAX));
}

}  // namespace

std::string SendHttpRequest(std::string_view url, const HttpRequestOptions& options) {
  const int requested = static_cast<int>(options.method);
  // The method indexes the table of eight names, so a value outside 0 to 7 must become 0, GET,
  // before it is used.
  const int method = requested < 0 || requested > 7 ? 0 : requested;

  // Owns the request only when the caller gave none; it lives until the function returns, after
  // the response has been read.
  std::unique_ptr<platform::HttpRequest> ownRequest;
  platform::HttpRequest* request = options.requestObject;
  if (!request) {
    ownRequest = platform::HttpRequest::Create();
    request = ownRequest.get();
    if (!request) return {};
  }

  if (options.timeoutSeconds != -1) {
    int ms = TimeoutMs(options.timeoutSeconds);
    request->SetTimeouts(ms, ms, ms, ms);
  }
  if (options.maxResponseBytes > 0) request->SetMaxResponseSize(options.maxResponseBytes);
  if (!options.proxy.empty()) request->SetProxy(platform::kProxySettingProxy, options.proxy);
  request->Open(kMethodNames[method], url);
  if (options.noRedirect) request->SetOption(platform::kOptionEnableRedirects, false);

  std::string headers = options.extraHeaders;
  if (options.completeHeaders)
    CompleteHeaderText(headers, url, static_cast<HttpMethod>(method) == HttpMethod::kPost);
  if (options.normalizeHeaderNames) headers = NormalizeHeaderText(headers);

  if (!options.proxy.empty() && !options.proxyUser.empty()) {
    request->SetCredentials(options.proxyUser, options.proxyPassword, options.credentialTarget);
    if (options.credentialTarget == kCredentialsForProxy) {
      // The proxy also gets its credentials as a ready header: user "u" with password "p" is sent
      // as "Basic dTpw".
      request->SetRequestHeader(
          "Proxy-Authorization",
          "Basic " + Base64Encode(options.proxyUser + ":" + options.proxyPassword));
    }
  }
  if (options.cookies) {
    // This edits the caller's own string, so the prefixes stay removed there even when merging is
    // off.
    if (!options.cookies->empty()) RemoveCookiePrefixes(*options.cookies);
    request->SetRequestHeader("Cookie", *options.cookies);
  }
  SetHeaderLines(*request, headers);

  if (!options.postBytes.empty()) {
    request->SendBytes(options.postBytes);
  } else {
    request->SendText(options.postText);
  }

  std::string body = request->ResponseBody();
  std::string responseHeaders = request->GetAllResponseHeaders();
  int status = request->Status();
  std::string returnedCookies = ExtractSetCookies(SplitText(responseHeaders, kLineBreak));
  // Merging changes both outputs: with cookies "a=1; b=2" and a response setting b=3, the caller's
  // string and returnedCookies both become "b=3; a=1". Without merging, returnedCookies gets just
  // "b=3" and the caller's string is not updated from the response.
  if (options.autoMergeCookies && options.cookies) {
    returnedCookies = MergeCookies(*options.cookies, returnedCookies);
  }
  if (options.returnedCookies) *options.returnedCookies = returnedCookies;
  if (options.responseHeaders) *options.responseHeaders = responseHeaders;
  if (options.status) *options.status = status;
  return body;
}

std::string NormalizeHeaderText(std::string_view text) {
  std::string result;
  for (const std::string& line : SplitText(text, kLineBreak)) {
    int64_t colon = FindText(line, ":");
    if (colon < 0) continue;
    // The first letter of the name and of every piece after a "-" becomes upper case.
    std::string name = line.substr(0, colon - 1);
    for (size_t i = 0; i < name.size(); ++i) {
      if ((i == 0 || name[i - 1] == '-') && name[i] >= 'a' && name[i] <= 'z') {
        name[i] = static_cast<char>(name[i] - 'a' + 'A');
      }
    }
    if (!result.empty()) result += kLineBreak;
    result += name;
    // The copy starts at the colon itself, so the value keeps its case and spacing:
    // "content-type:Text" becomes "Content-Type:Text".
    result += std::string_view(line).substr(colon - 1);
  }
  return result;
}

std::string HeaderName(std::string_view line) {
  int64_t colon = FindText(line, ":");
  return colon < 0 ? std::string() : TrimText(line.substr(0, colon - 1));
}

std::string HeaderValue(std::string_view line) {
  int64_t colon = FindText(line, ":");
  // The 1-based position of the colon is also the 0-based index of the character after it, so no
  // adjustment is needed: in "Host: a" it is 5, and " a" is trimmed to "a". Later colons stay in
  // the value.
  return colon < 0 ? std::string() : TrimText(line.substr(colon));
}

}  // namespace weblib
