#pragma once

// The program's texts are GBK; Qt and the page speak Unicode. Every text crosses here.

#include <QString>
#include <string>

#include "platform/codepage.h"

namespace browserkit {

inline QString FromProgramText(const std::string& gbk) {
  return QString::fromStdString(platform::GbkToUtf8(gbk));
}

inline std::string ToProgramText(const QString& text) {
  return platform::Utf8ToGbk(text.toStdString());
}

}  // namespace browserkit
