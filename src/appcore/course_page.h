#pragma once

// Ties the monitor's verdict on a progress line to the page it read: the study task opens a new
// course page after each navigation, and a reading begun on an earlier page no longer finishes
// the course. Without it, a line read from the previous course's page while the next one loads
// would finish the next course before its video has played.

#include <cstdint>
#include <mutex>
#include <string>

namespace autostudy {

struct AppContext;

class CoursePage {
 public:
  // The page a reading begins on; taken before the page is read.
  std::uint64_t Current() const;

 private:
  friend void OpenCoursePage(AppContext& context);
  friend bool FinishCourseOnPage(AppContext& context, std::uint64_t page);

  mutable std::mutex mutex_;
  std::uint64_t serial_ = 0;
};

// The browser now shows a new page: earlier readings are void and CourseFinished is clear.
void OpenCoursePage(AppContext& context);

// Sends the browser to address and opens a new course page for it: every page the task or its
// recovery opens, a reload of the same page too.
void NavigateToCoursePage(AppContext& context, const std::string& address);

// Sets CourseFinished when page is still the one shown; true when it did.
bool FinishCourseOnPage(AppContext& context, std::uint64_t page);

}  // namespace autostudy
