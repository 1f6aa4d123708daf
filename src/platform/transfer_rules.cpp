/*
 * Sets on a libcurl easy handle which schemes a transfer may use, how it follows redirects and how
 * slow it may get. The redirect rule depends on the scheme of the start address, which libcurl's
 * own URL parser reads.
 */
#include "platform/transfer_rules.h"

#include <memory>
#include <string>

namespace platform {

std::string SchemeOf(std::string_view url) {
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parsed(curl_url(), &curl_url_cleanup);
  if (!parsed) return {};
  // curl_url_set needs a terminated text.
  if (curl_url_set(parsed.get(), CURLUPART_URL, std::string(url).c_str(), 0) != CURLUE_OK) {
    return {};
  }
  char* scheme = nullptr;
  if (curl_url_get(parsed.get(), CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK) return {};
  // libcurl allocated the text, so it is copied before curl_free releases it.
  std::string result(scheme);
  curl_free(scheme);
  for (char& c : result) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return result;
}

bool IsHttpsAddress(std::string_view url) {
  return SchemeOf(url) == "https";
}

void ApplyRedirectRule(CURL* handle, std::string_view url, bool follow) {
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, follow ? 1L : 0L);
  curl_easy_setopt(handle, CURLOPT_MAXREDIRS, kMaxRedirects);
  // A start on http may still move up to https.
  curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR,
                   IsHttpsAddress(url) ? "https" : "http,https");
}

void ApplyMinimumRate(CURL* handle, std::chrono::seconds window) {
  curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, kMinTransferRate);
  curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, static_cast<long>(window.count()));
}

}  // namespace platform
