#pragma once

// How many courses a study task walks, read from the captured course list.

#include <cstdint>

namespace weblib {
class JsonDocument;
}

namespace autostudy {

// The project page's courses ("data.data"); in list mode each listed project's totalHour, read
// as the walk reads it, added up (a count below one adds nothing).
int64_t CoursesToWalk(const weblib::JsonDocument& courseList, bool projectPageMode);

}  // namespace autostudy
