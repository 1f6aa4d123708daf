#pragma once

// Program texts (GBK) cross into Qt's Unicode strings here, and back.

#include <QString>
#include <string>

#include "platform/codepage.h"

namespace qtbridge {

inline QString ToQString(const std::string& gbk) {
  const std::string utf8 = platform::GbkToUtf8(gbk);
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

inline std::string FromQString(const QString& text) {
  return platform::Utf8ToGbk(text.toStdString());
}

}  // namespace qtbridge
