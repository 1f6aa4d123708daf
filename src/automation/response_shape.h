#pragma once

// Whether a captured response body is the data its address promises. An error page or an
// error answer that reaches the capture must not be taken for a course list, answers or
// progress. Sites differ in how they mark success (a code of 0, "0000", 200 or none), so only
// the members the study task reads decide.

#include <string>

namespace autostudy {

enum class CapturedData { kCourseList, kProjectCourses, kAnswers, kProgress, kCourseware };

// True when body is JSON with the members the study task reads for that kind, of their types.
bool HasExpectedShape(CapturedData kind, const std::string& body);

}  // namespace autostudy
