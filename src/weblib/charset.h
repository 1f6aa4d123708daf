#pragma once

// Re-encoding of bytes between two charsets through the platform's charset stream.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace weblib {

// Reads the bytes as text in fromCharset (empty: "UTF-8") and writes that text in toCharset
// (empty: "GBK"); returns the written bytes from startPosition on (a 0-based byte offset that
// lets a caller skip the byte-order mark the stream writes before "UTF-8" and "unicode").
// Charset names are the stream's. Empty bytes when the stream refuses any step.
std::string ConvertCharset(std::string_view bytes, std::string_view fromCharset = "",
                           std::string_view toCharset = "",
                           std::optional<int64_t> startPosition = std::nullopt);

}  // namespace weblib
