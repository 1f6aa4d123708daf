#pragma once

// The update service's wire format, spoken by the main program and the updater alike: the
// request body, the browser identity sent with it, and the product's section of the answer.

#include <cstdint>
#include <string>
#include <string_view>

#include "weblib/text.h"

namespace updateclient {

inline constexpr std::string_view kUpdateRequestBody = "type=quilloraauto";
inline constexpr std::string_view kUpdateUserAgent =
    "Mozilla/5.0 (Windows NT 6.1; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/50.0.2661.87 Safari/537.36";

// The roles a signed release is made for: the main program, or update.exe.
inline constexpr std::string_view kRoleProgram = "program";
inline constexpr std::string_view kRoleUpdater = "updater";

// Byte-wise order of two version texts, bytes taken as unsigned; a proper prefix is smaller.
// Negative, zero or positive as for strcmp.
inline int CompareVersionText(std::string_view left, std::string_view right) {
  // std::string_view compares through char_traits<char>, which orders bytes as unsigned.
  const int order = left.compare(right);
  return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

// The most bytes an answer of the service may have; a larger one counts as no answer.
inline constexpr uint64_t kMaxUpdateAnswerBytes = 1024 * 1024;

// The text between "--" + title + "开始--" and the next "--" + title + "结束--" of the answer
// (GBK); empty when either marker is missing.
inline std::string ProductSection(std::string_view answer, std::string_view productTitle) {
  const std::string title(productTitle);
  return weblib::TextBetween(answer, "--" + title + "开始--", "--" + title + "结束--");
}

}  // namespace updateclient
