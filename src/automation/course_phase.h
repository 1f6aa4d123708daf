#pragma once

// The phase a course is in while the study task works on it, and the one table of its
// transitions: what each phase's outcome leads to. A stop and a give-up end any phase; they are
// decided before the table.

#include <array>

namespace autostudy {

enum class CoursePhase {
  kWatch,           // the video until its target, for a course whose practice is done
  kVideo,           // the video until the monitor saw its target
  kCreditCheck,     // the freshly loaded page must show the target kept
  kPracticeCheck,   // whether the platform has the practice passed already
  kPractice,        // answering and submitting
  kConfirmation,    // the course's record must change after the submission
  kDone,            // video kept and practice recorded
  kPracticeBefore,  // video kept; the practice was done before
  kUnconfirmed,     // video kept; the platform left the practice's record as it was
  kGivenUp,
  kStopped,
};

// How a phase ended.
enum class CourseEvent {
  kTargetShown,
  kCreditKept,
  kCreditRefused,
  kPracticePassed,
  kPracticeOpen,
  kSubmitted,
  kRefused,  // nothing could be answered; the video is watched again
  kRefusedTooOften,
  kRecorded,
  kNotRecorded,       // submitted again
  kNotRecordedAgain,  // the attempts are spent
  kStop,
  kGiveUp,
};

struct CourseTransition {
  CoursePhase from;
  CourseEvent event;
  CoursePhase to;
};

inline constexpr std::array<CourseTransition, 12> kCourseTransitions{{
    {CoursePhase::kWatch, CourseEvent::kTargetShown, CoursePhase::kPracticeBefore},
    {CoursePhase::kVideo, CourseEvent::kTargetShown, CoursePhase::kCreditCheck},
    {CoursePhase::kCreditCheck, CourseEvent::kCreditKept, CoursePhase::kPracticeCheck},
    {CoursePhase::kCreditCheck, CourseEvent::kCreditRefused, CoursePhase::kVideo},
    {CoursePhase::kPracticeCheck, CourseEvent::kPracticePassed, CoursePhase::kPracticeBefore},
    {CoursePhase::kPracticeCheck, CourseEvent::kPracticeOpen, CoursePhase::kPractice},
    {CoursePhase::kPractice, CourseEvent::kSubmitted, CoursePhase::kConfirmation},
    {CoursePhase::kPractice, CourseEvent::kRefused, CoursePhase::kVideo},
    {CoursePhase::kPractice, CourseEvent::kRefusedTooOften, CoursePhase::kGivenUp},
    {CoursePhase::kConfirmation, CourseEvent::kRecorded, CoursePhase::kDone},
    {CoursePhase::kConfirmation, CourseEvent::kNotRecorded, CoursePhase::kPractice},
    {CoursePhase::kConfirmation, CourseEvent::kNotRecordedAgain, CoursePhase::kUnconfirmed},
}};

// Whether the course is over in phase.
bool IsFinal(CoursePhase phase);

// The phase that event leads to from phase: stopped on a stop and given up on a give-up from
// any phase, else the table's row. A pair the table lacks gives the course up rather than let
// it go round without end.
CoursePhase NextPhase(CoursePhase phase, CourseEvent event);

}  // namespace autostudy
