#pragma once

// Narrow literals are GBK in this build; a u8 literal gives UTF-8 bytes, for the places that
// speak UTF-8 (the terminal, servers, tests).

#include <string>
#include <string_view>

namespace platform {

inline std::string Utf8(std::u8string_view text) {
  return std::string(reinterpret_cast<const char*>(text.data()), text.size());
}

}  // namespace platform
