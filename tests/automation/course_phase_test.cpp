#include "automation/course_phase.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace autostudy {
namespace {

using Phase = CoursePhase;
using Event = CourseEvent;

struct Row {
  const char* name;
  Phase from;
  Event event;
  Phase to;
};

TEST(CoursePhase, EachPhasesOutcomeLeadsWhereTheCourseMustGo) {
  const std::vector<Row> rows = {
      {"done practice: the video alone", Phase::kWatch, Event::kTargetShown,
       Phase::kPracticeBefore},
      {"target seen: the fresh page must confirm it", Phase::kVideo, Event::kTargetShown,
       Phase::kCreditCheck},
      {"credit kept", Phase::kCreditCheck, Event::kCreditKept, Phase::kPracticeCheck},
      {"credit refused: watched on", Phase::kCreditCheck, Event::kCreditRefused, Phase::kVideo},
      {"practice passed before", Phase::kPracticeCheck, Event::kPracticePassed,
       Phase::kPracticeBefore},
      {"practice open", Phase::kPracticeCheck, Event::kPracticeOpen, Phase::kPractice},
      {"submitted: the record must change", Phase::kPractice, Event::kSubmitted,
       Phase::kConfirmation},
      {"nothing to answer: back to the video", Phase::kPractice, Event::kRefused, Phase::kVideo},
      {"nothing to answer too often", Phase::kPractice, Event::kRefusedTooOften, Phase::kGivenUp},
      {"recorded", Phase::kConfirmation, Event::kRecorded, Phase::kDone},
      {"not recorded: submitted again", Phase::kConfirmation, Event::kNotRecorded,
       Phase::kPractice},
      {"not recorded again: no attempt spent on a guess", Phase::kConfirmation,
       Event::kNotRecordedAgain, Phase::kUnconfirmed},
      // Outcomes no phase of the kind has: the course ends rather than going round.
      {"a practice outcome while watching", Phase::kVideo, Event::kRecorded, Phase::kGivenUp},
      {"a credit outcome for a done practice", Phase::kWatch, Event::kCreditKept, Phase::kGivenUp},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(NextPhase(row.from, row.event), row.to);
  }
}

TEST(CoursePhase, StopAndGiveUpEndEveryPhaseAndAnEndedCourseStaysEnded) {
  const Phase running[] = {Phase::kWatch,         Phase::kVideo,    Phase::kCreditCheck,
                           Phase::kPracticeCheck, Phase::kPractice, Phase::kConfirmation};
  for (Phase phase : running) {
    SCOPED_TRACE(static_cast<int>(phase));
    EXPECT_FALSE(IsFinal(phase));
    EXPECT_EQ(NextPhase(phase, Event::kStop), Phase::kStopped);
    EXPECT_EQ(NextPhase(phase, Event::kGiveUp), Phase::kGivenUp);
  }
  const Phase ended[] = {Phase::kDone, Phase::kPracticeBefore, Phase::kUnconfirmed, Phase::kGivenUp,
                         Phase::kStopped};
  for (Phase phase : ended) {
    SCOPED_TRACE(static_cast<int>(phase));
    EXPECT_TRUE(IsFinal(phase));
    EXPECT_EQ(NextPhase(phase, Event::kStop), phase);
    EXPECT_EQ(NextPhase(phase, Event::kTargetShown), phase);
  }
}

}  // namespace
}  // namespace autostudy
