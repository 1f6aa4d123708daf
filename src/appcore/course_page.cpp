/*
 * Keeps the page serial and the finished flag in step under one mutex, so that a verdict carrying
 * an older serial is refused.
 */
#include "appcore/course_page.h"

#include "appcore/app_context.h"

namespace autostudy {

std::uint64_t CoursePage::Current() const {
  std::lock_guard lock(mutex_);
  return serial_;
}

void OpenCoursePage(AppContext& context) {
  std::lock_guard lock(context.coursePage.mutex_);
  ++context.coursePage.serial_;
  context.courseFinished = 0;
}

void NavigateToCoursePage(AppContext& context, const std::string& address) {
  context.browser->Navigate(address);
  // A reading begun while Navigate still runs carries the old serial, which this step voids.
  OpenCoursePage(context);
}

bool FinishCourseOnPage(AppContext& context, std::uint64_t page) {
  std::lock_guard lock(context.coursePage.mutex_);
  if (page != context.coursePage.serial_) return false;
  context.courseFinished = 1;
  return true;
}

}  // namespace autostudy
