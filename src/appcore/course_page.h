#pragma once

// The course page the study task opened last, and what the program has learnt about it: whether
// a reading of its progress line or video comes from it (and not from the page left behind),
// whether its finish was announced, and whether play was pressed for the pause it shows.
// Without it, a line read from the previous course's page while the next one loads would finish
// the next course before its video has played.

#include <cstdint>
#include <mutex>
#include <string>

#include "kitapi/kit_interface.h"

namespace autostudy {

struct AppContext;

// How a finish of the course went: on a page no longer shown, again, or for the first time.
enum class Finish { kStalePage, kAgain, kFirst };

class CoursePage {
 public:
  // The page a reading begins on; taken before the page is read.
  std::uint64_t Current() const;
  // Whether play was pressed on the page shown since it was opened: the video was meant to play.
  bool PlayPressed() const;
  // Whether the site delivered the page's progress data since it was opened.
  bool ProgressDataArrived() const;

 private:
  friend void OpenCoursePage(AppContext& context);
  friend void NavigateToCoursePage(AppContext& context, const std::string& address);
  friend void NoteProgressData(AppContext& context);
  friend bool ReadingIsFromPage(AppContext& context, std::uint64_t page,
                                const std::string& progressLine,
                                const browser::PageIdentity& shown);
  friend Finish FinishCourseOnPage(AppContext& context, std::uint64_t page);
  friend bool PressPlayOncePerPause(AppContext& context, const std::string& line);
  friend void AllowPlayPressAgain(AppContext& context);

  mutable std::mutex mutex_;
  std::uint64_t serial_ = 0;
  // What the browser showed when the task navigated: the document, its progress line and
  // whether it was this same page (a reload).
  browser::PageIdentity left_;
  std::string lineLeft_;
  bool leftSamePage_ = false;
  // A reading since the navigation found another line than the one left: the page left no
  // longer shows.
  bool lineLeftGone_ = false;
  // The page's own progress data was captured, and how far the document had changed then.
  bool dataCaptured_ = false;
  std::uint64_t changesAtData_ = 0;
  bool announced_ = false;
  // Play was pressed for the pause shown, and not yet seen playing since.
  bool pressedForPause_ = false;
  bool pressedOnPage_ = false;
};

// The browser now shows a new page: earlier readings are void and CourseFinished is clear.
void OpenCoursePage(AppContext& context);

// Sends the browser to address and opens a new course page for it: every page the task or its
// recovery opens, a reload of the same page too.
void NavigateToCoursePage(AppContext& context, const std::string& address);

// The site delivered the page's progress data (its record of the course).
void NoteProgressData(AppContext& context);

// Whether a reading begun on page (progressLine is the line it read, shown the document's identity
// read after it) comes from the page the
// task opened: a new document; or, after a route change inside the same document, one that
// shows its own progress data and another line than the one left. A line that reads as the one
// left counts once a reading since the navigation found the line left gone; on a reload of the
// same page (its line is this course's own), once the document changed after the data arrived.
// A route left on screen keeps changing its document (its player's time, say), so that alone
// never makes another course's line this one's. A kit that tells no document (0) is trusted.
bool ReadingIsFromPage(AppContext& context, std::uint64_t page, const std::string& progressLine,
                       const browser::PageIdentity& shown);

// Sets CourseFinished when page is still the one shown.
Finish FinishCourseOnPage(AppContext& context, std::uint64_t page);

// Whether one of the site's dialogs that the monitor knows how to close is open.
bool KnownDialogOpen(browser::Browser& browser);

// The one rule for pressing the player's play button, for the monitor and the play-or-pause
// handler alike: only while the course video stands still (paused, or ended while the course is
// not finished), nothing lies on it and no known dialog is open, and once per pause the page
// made: after a press, none until the video was seen playing. Logs line with the press; true
// when it pressed.
bool PressPlayOncePerPause(AppContext& context, const std::string& line);

// A press that the video never answered (it was not seen playing a whole round later) did not
// reach the player: one more is allowed.
void AllowPlayPressAgain(AppContext& context);

}  // namespace autostudy
