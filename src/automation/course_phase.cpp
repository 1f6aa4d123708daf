/*
 * Computes a course's next phase from its current phase and an event alone, keeping no state, so
 * the caller holds the phase and counts attempts.
 */
#include "automation/course_phase.h"

namespace autostudy {

bool IsFinal(CoursePhase phase) {
  switch (phase) {
    case CoursePhase::kDone:
    case CoursePhase::kPracticeBefore:
    case CoursePhase::kUnconfirmed:
    case CoursePhase::kGivenUp:
    case CoursePhase::kStopped:
      return true;
    default:
      return false;
  }
}

CoursePhase NextPhase(CoursePhase phase, CourseEvent event) {
  // Tested before stop and give-up, so a late kStop leaves kDone as kDone.
  if (IsFinal(phase)) return phase;
  if (event == CourseEvent::kStop) return CoursePhase::kStopped;
  if (event == CourseEvent::kGiveUp) return CoursePhase::kGivenUp;
  for (const CourseTransition& row : kCourseTransitions) {
    if (row.from == phase && row.event == event) return row.to;
  }
  return CoursePhase::kGivenUp;
}

}  // namespace autostudy
