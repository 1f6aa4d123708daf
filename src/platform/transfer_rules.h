#pragma once

// The rules that every HTTP transport of the process keeps, so that none of them can be bent
// further than the others: only http and https are spoken, at most kMaxRedirects redirects are
// followed, a transfer that starts on https never follows a redirect off it, and a transfer that
// crawls ends.

#include <curl/curl.h>

#include <chrono>
#include <cstdint>
#include <string_view>

namespace platform {

inline constexpr long kMaxRedirects = 10;

// The most bytes a program download (update.exe or a new main program) may bring; a larger body
// fails the download. Far above any real program of ours, far below what fills a disk.
inline constexpr uint64_t kMaxProgramBytes = 256ull * 1024 * 1024;

// A server that sends a byte now and then never trips a stall limit and would hold the caller
// until the overall deadline: a transfer that moves fewer than kMinTransferRate bytes a second
// for a whole window ends. kSlowTransferWindow is the window unless a transport names a longer
// one.
inline constexpr long kMinTransferRate = 1024;
inline constexpr std::chrono::seconds kSlowTransferWindow{30};

// The scheme of an address (UTF-8) as libcurl's URL parser reads it, in lower case; empty when
// the parser refuses the address.
std::string SchemeOf(std::string_view url);

// True when the parser reads the address as https, whatever its letter case.
bool IsHttpsAddress(std::string_view url);

// Sets handle's allowed protocols and redirect rule for a transfer that starts at url (UTF-8):
// redirects are followed when follow is set, at most kMaxRedirects, and only to https when the
// start is https.
void ApplyRedirectRule(CURL* handle, std::string_view url, bool follow);

// Ends a transfer on handle that stays below kMinTransferRate for window. Standing still is the
// slowest case, so window is the transfer's stall limit too.
void ApplyMinimumRate(CURL* handle, std::chrono::seconds window);

}  // namespace platform
