#include "appcore/course_page.h"

#include "appcore/app_context.h"

namespace autostudy {

std::uint64_t CoursePage::Current() const {
  std::lock_guard lock(mutex_);
  return serial_;
}

int CoursePage::VideoError() const {
  std::lock_guard lock(mutex_);
  return videoError_;
}

void CoursePage::RecordVideoError(int code) {
  std::lock_guard lock(mutex_);
  videoError_ = code;
}

void OpenCoursePage(AppContext& context) {
  std::lock_guard lock(context.coursePage.mutex_);
  ++context.coursePage.serial_;
  context.courseFinished = 0;
}

void NavigateToCoursePage(AppContext& context, const std::string& address) {
  // Cleared before the load: the new page's video may fail before its document is ready.
  context.coursePage.RecordVideoError(0);
  context.browser->Navigate(address);
  OpenCoursePage(context);
}

bool FinishCourseOnPage(AppContext& context, std::uint64_t page) {
  std::lock_guard lock(context.coursePage.mutex_);
  if (page != context.coursePage.serial_) return false;
  context.courseFinished = 1;
  return true;
}

}  // namespace autostudy
