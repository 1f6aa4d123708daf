#pragma once

// Why a download failed, as both programs tell it: for the terminal, and in the program's own
// words for a box (GBK), with libcurl's words in brackets.

#include <optional>
#include <string>

#include "platform/codepage.h"
#include "platform/download_transfer.h"

namespace updateclient {

struct FailureText {
  std::string reason;
  std::string boxReason;
};

// Empty when the transfer did not fail.
inline std::optional<FailureText> DescribeTransferFailure(const platform::TransferError& error) {
  const std::string words = platform::Utf8ToGbk(error.detail);
  const auto failure = [&words](std::string reason, std::string boxReason) {
    return FailureText{reason + " (" + words + ")", boxReason + "（" + words + "）"};
  };
  switch (error.kind) {
    case platform::TransferFailure::kNone:
      return std::nullopt;
    case platform::TransferFailure::kTooSlow:
      return failure("the transfer was too slow and was given up", "传输太慢，已中止");
    case platform::TransferFailure::kTooLarge:
      return failure("the file is larger than a program may be", "文件超过程序的大小上限");
    case platform::TransferFailure::kTargetNotWritten:
      return failure("the file cannot be written", "无法写入文件");
    case platform::TransferFailure::kNetwork:
      break;
  }
  return failure("the transfer failed", "网络传输出错");
}

}  // namespace updateclient
