/*
 * Counts courses from the parsed list: entries directly on the project page, otherwise the sum of
 * the projects' hours.
 */
#include "automation/course_count.h"

#include <algorithm>
#include <string>

#include "weblib/json_document.h"
#include "weblib/text.h"

namespace autostudy {

int64_t CoursesToWalk(const weblib::JsonDocument& courseList, bool projectPageMode) {
  if (projectPageMode) return courseList.Count("data.data");
  const int64_t projects = courseList.Count("data.list");
  int64_t total = 0;
  for (int64_t i = 0; i < projects; ++i) {
    const std::string hours = courseList.GetText("data.list[" + std::to_string(i) + "].totalHour");
    // The floor applies per project, so 12, -3 and 5 add up to 17, not 14.
    total += std::max<int64_t>(0, weblib::IntegerValue(hours));
  }
  return total;
}

}  // namespace autostudy
