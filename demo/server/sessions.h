#pragma once

// Signed-in browsers: a random session token, kept in a cookie, names the user.

#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace autostudy::demo {

inline constexpr char kSessionCookie[] = "DEMOSESSION";

class Sessions {
 public:
  // A new token for the user (32 hex digits); empty if no random bytes were available.
  std::string Open(int userId);
  std::optional<int> UserOf(const std::string& token) const;
  // The user whose token the request's Cookie header carries.
  std::optional<int> UserOfCookieHeader(const std::string& cookieHeader) const;
  // Every session ends, as when the platform's sign-ins expire.
  void Clear();

 private:
  mutable std::mutex mutex_;
  std::map<std::string, int> users_;
};

}  // namespace autostudy::demo
