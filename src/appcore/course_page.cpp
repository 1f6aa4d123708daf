#include "appcore/course_page.h"

#include "appcore/activity_log.h"
#include "appcore/app_context.h"
#include "appcore/page_selectors.h"

namespace autostudy {

std::uint64_t CoursePage::Current() const {
  std::lock_guard lock(mutex_);
  return serial_;
}

bool CoursePage::PlayPressed() const {
  std::lock_guard lock(mutex_);
  return pressedOnPage_;
}

bool CoursePage::ProgressDataArrived() const {
  std::lock_guard lock(mutex_);
  return dataCaptured_;
}

void OpenCoursePage(AppContext& context) {
  CoursePage& page = context.coursePage;
  std::lock_guard lock(page.mutex_);
  ++page.serial_;
  page.dataCaptured_ = page.announced_ = page.pressedForPause_ = page.pressedOnPage_ =
      page.lineLeftGone_ = page.leftSamePage_ = false;
  page.changesAtData_ = 0;
  context.courseFinished = 0;
}

void NavigateToCoursePage(AppContext& context, const std::string& address) {
  const auto browser = context.browser.Get();
  CoursePage& page = context.coursePage;
  const browser::PageIdentity left = browser->Identity();
  const std::string lineLeft = browser->ElementText(selectors::kProgressLine, 1);
  const bool samePage = browser->CurrentAddress() == address;
  OpenCoursePage(context);
  {
    std::lock_guard lock(page.mutex_);
    page.left_ = left;
    page.lineLeft_ = lineLeft;
    page.leftSamePage_ = samePage;
  }
  browser->Navigate(address);
  // Readings begun while the browser moved are void; the data it delivered meanwhile is the
  // new page's.
  std::lock_guard lock(page.mutex_);
  ++page.serial_;
  context.courseFinished = 0;
}

void NoteProgressData(AppContext& context) {
  const std::uint64_t changes = context.browser->Identity().changes;
  std::lock_guard lock(context.coursePage.mutex_);
  context.coursePage.dataCaptured_ = true;
  context.coursePage.changesAtData_ = changes;
}

bool ReadingIsFromPage(AppContext& context, std::uint64_t page, const std::string& progressLine,
                       const browser::PageIdentity& shown) {
  CoursePage& course = context.coursePage;
  std::lock_guard lock(course.mutex_);
  if (page != course.serial_) return false;
  if (shown.document == 0 || shown.document != course.left_.document) return true;
  if (progressLine != course.lineLeft_) course.lineLeftGone_ = true;
  if (!course.dataCaptured_) return false;
  if (progressLine != course.lineLeft_ || course.lineLeftGone_) return true;
  return course.leftSamePage_ && shown.changes > course.changesAtData_;
}

Finish FinishCourseOnPage(AppContext& context, std::uint64_t page) {
  CoursePage& course = context.coursePage;
  std::lock_guard lock(course.mutex_);
  if (page != course.serial_) return Finish::kStalePage;
  context.courseFinished = 1;
  if (course.announced_) return Finish::kAgain;
  course.announced_ = true;
  return Finish::kFirst;
}

bool KnownDialogOpen(browser::Browser& browser) {
  using namespace selectors;
  if (browser.ElementText(kPrimaryButtonLabel) == "确认") return true;
  if (browser.ElementText(kPlayDialogButtonLabel) == "确认") return true;
  for (int i = 1; i <= kFooterButtonsLooked; ++i) {
    const std::string label = browser.ElementText(kFooterButtonLabel, i);
    if (label == "我知道了" || label == "否") return true;
  }
  return false;
}

bool PressPlayOncePerPause(AppContext& context, const std::string& line) {
  const auto browser = context.browser.Get();
  const browser::VideoState video = browser->VideoNear(selectors::kPlayButton, 1);
  CoursePage& page = context.coursePage;
  std::uint64_t looked = 0;
  {
    std::lock_guard lock(page.mutex_);
    looked = page.serial_;
    // Seen playing: the next pause is a new one, which may have its press.
    if (video.present && !video.paused && !video.ended) page.pressedForPause_ = false;
    if (page.pressedForPause_) return false;
  }
  // "Play" means the player offers to play: the video stands still.
  if (browser->ElementAttribute(selectors::kPlayButton, "aria-label", 1) != "Play") return false;
  // A video that has ended stands still too: played again until the course is finished, since a
  // platform may count less than one playing-through.
  const bool still = video.present && (video.paused || video.ended);
  if (!still || video.covered || (video.ended && context.courseFinished)) return false;
  // A page that pauses its video while its dialog is open is left alone until it is closed.
  if (KnownDialogOpen(*browser)) return false;
  {
    std::lock_guard lock(page.mutex_);
    // The other caller pressed meanwhile, or the task opened another page.
    if (page.pressedForPause_ || page.serial_ != looked) return false;
    page.pressedForPause_ = page.pressedOnPage_ = true;
  }
  browser->ClickElement(selectors::kPlayButton, 1);
  AddLogLine(context, line);
  return true;
}

void AllowPlayPressAgain(AppContext& context) {
  std::lock_guard lock(context.coursePage.mutex_);
  context.coursePage.pressedForPause_ = false;
}

}  // namespace autostudy
