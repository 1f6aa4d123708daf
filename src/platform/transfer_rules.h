#pragma once

// The rules that every HTTP transport of the process keeps, so that none of them can be bent
// further than the others: only http and https are spoken, at most kMaxRedirects redirects are
// followed, and a transfer that starts on https never follows a redirect off it.

#include <curl/curl.h>

#include <cstdint>
#include <string_view>

namespace platform {

inline constexpr long kMaxRedirects = 10;

// The most bytes a program download (update.exe or a new main program) may bring; a larger body
// fails the download. Far above any real program of ours, far below what fills a disk.
inline constexpr uint64_t kMaxProgramBytes = 256ull * 1024 * 1024;

// The scheme of an address (UTF-8) as libcurl's URL parser reads it, in lower case; empty when
// the parser refuses the address.
std::string SchemeOf(std::string_view url);

// True when the parser reads the address as https, whatever its letter case.
bool IsHttpsAddress(std::string_view url);

// Sets handle's allowed protocols and redirect rule for a transfer that starts at url (UTF-8):
// redirects are followed when follow is set, at most kMaxRedirects, and only to https when the
// start is https.
void ApplyRedirectRule(CURL* handle, std::string_view url, bool follow);

}  // namespace platform
