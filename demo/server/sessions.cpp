/*
 * Keeps sessions in memory as a map from token to user, guarded by one mutex.
 */
#include "server/sessions.h"

#include <openssl/rand.h>

#include <cstdio>

namespace autostudy::demo {

std::string Sessions::Open(int userId) {
  unsigned char bytes[16];
  if (RAND_bytes(bytes, sizeof bytes) != 1) return {};
  std::string token;
  for (unsigned char byte : bytes) {
    // Two hex digits and the terminating null.
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02x", byte);
    token += hex;
  }
  std::lock_guard lock(mutex_);
  users_[token] = userId;
  return token;
}

std::optional<int> Sessions::UserOf(const std::string& token) const {
  std::lock_guard lock(mutex_);
  auto it = users_.find(token);
  if (it == users_.end()) return std::nullopt;
  return it->second;
}

void Sessions::Clear() {
  std::lock_guard lock(mutex_);
  users_.clear();
}

// Takes no lock itself, because UserOf locks the same non-recursive mutex.
std::optional<int> Sessions::UserOfCookieHeader(const std::string& cookieHeader) const {
  const std::string prefix = std::string(kSessionCookie) + "=";
  size_t start = 0;
  while (start < cookieHeader.size()) {
    size_t end = cookieHeader.find(';', start);
    if (end == std::string::npos) end = cookieHeader.size();
    size_t first = cookieHeader.find_first_not_of(' ', start);
    // Matching only at the start of a pair keeps out cookies whose names merely end in the same
    // word.
    if (first < end && cookieHeader.compare(first, prefix.size(), prefix) == 0) {
      // An unknown token does not end the search; a later cookie of the same name may still match.
      if (auto user =
              UserOf(cookieHeader.substr(first + prefix.size(), end - first - prefix.size())))
        return user;
    }
    start = end + 1;
  }
  return std::nullopt;
}

}  // namespace autostudy::demo
