#pragma once

// Qt's own texts (the standard buttons' "确定", the dialogs) in Chinese, as the rest of the
// interface, whatever the user's locale.

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace qtbridge {

// After the application object exists. False when Qt's Chinese translations are not installed;
// the texts then stay in English.
inline bool LoadChineseQtTranslations() {
  static QTranslator translator;
  if (!translator.load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"),
                       QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    return false;
  }
  return QCoreApplication::installTranslator(&translator);
}

}  // namespace qtbridge
