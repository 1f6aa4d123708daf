/*
 * Accepts a response body by parsing it and checking the JSON type of one member, chosen by kind.
 */
#include "automation/response_shape.h"

#include "weblib/json_document.h"

namespace autostudy {

bool HasExpectedShape(CapturedData kind, const std::string& body) {
  weblib::JsonDocument document;
  if (body.empty() || !document.Parse(body)) return false;
  switch (kind) {
    case CapturedData::kCourseList:
      return document.TypeOf("data.list") == weblib::JsonType::kArray;
    case CapturedData::kProjectCourses:
      return document.TypeOf("data.data") == weblib::JsonType::kArray;
    case CapturedData::kAnswers:
      // Only the type counts, so an empty answer list passes too.
      return document.TypeOf("data") == weblib::JsonType::kArray;
    case CapturedData::kProgress:
    case CapturedData::kCourseware:
      // An empty object passes, an array or null does not.
      return document.TypeOf("data") == weblib::JsonType::kObject;
  }
  return false;
}

}  // namespace autostudy
