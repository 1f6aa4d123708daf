#pragma once

// Whether a captured response body is the data its address promises. An error page or an
// error answer that reaches the capture must not be taken for a course list, answers or
// progress.

#include <string>

namespace autostudy {

enum class CapturedData { kCourseList, kProjectCourses, kAnswers, kProgress, kCourseware };

// True when body is JSON with the members the study task reads for that kind, and any "code"
// member it carries is the platform's success code 200.
bool HasExpectedShape(CapturedData kind, const std::string& body);

}  // namespace autostudy
