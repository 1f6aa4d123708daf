#include "server/conventions.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace autostudy::demo {

QJsonValue SuccessCodeValue(SuccessCode code) {
  switch (code) {
    case SuccessCode::k200:
      return 200;
    case SuccessCode::kZero:
      return 0;
    case SuccessCode::kZeroText:
      return QStringLiteral("0000");
    case SuccessCode::kNone:
      break;
  }
  return QJsonValue::Undefined;
}

std::string ConventionsScript(const SiteConventions& conventions, bool answersApart) {
  const QJsonValue code = SuccessCodeValue(conventions.successCode);
  const QJsonObject settings{
      // null: success answers carry no code.
      {"successCode", code.isUndefined() ? QJsonValue::Null : code},
      {"signInPath", QString::fromStdString(conventions.signInPath)},
      {"lineTemplate", conventions.lineTemplate},
      {"heartbeatSeconds", static_cast<int>(conventions.heartbeat.count())},
      {"introClip", conventions.introClip},
      // null: a document per page; else how long the old page stays after a route change.
      {"singlePageLingerMs", conventions.singlePage
                                 ? QJsonValue(static_cast<int>(conventions.singlePage->count()))
                                 : QJsonValue::Null},
      {"realPlayer", conventions.realPlayer},
      {"answersApart", answersApart},
  };
  return "'use strict';\n// Written by the server: how this platform answers and behaves.\n"
         "const conventions = " +
         QJsonDocument(settings).toJson(QJsonDocument::Compact).toStdString() + ";\n";
}

}  // namespace autostudy::demo
