#pragma once

// What one round of a course's waits decides from its look, and how the wait's own state moves
// on: the decisions, apart from the browser, so that each row can be tried on its own. A stop and
// a sign-in are handled before (PageRecovery::Interrupted).

#include <chrono>
#include <string>

#include "automation/page_look.h"

namespace autostudy {

// Whether duration is a whole number of steps, and more than none.
bool IsMultiple(std::chrono::milliseconds duration, std::chrono::milliseconds step);

// Whether the practice's answers have arrived as an empty list: it has no questions to show.
bool PracticeIsEmpty(const PageLook& look);
// Whether the practice's answers have arrived with at least one answer.
bool AnswersCaptured(const PageLook& look);

// The practice's questions, polled: shown once more than four option labels show; refused when
// its answers arrived as an empty list, or when one reload past the limit still shows none.
struct QuestionsRound {
  std::chrono::milliseconds waited{0};
  int reloads = 0;
};
enum class QuestionsStep { kShown, kEmpty, kNotLoaded, kReload, kPoll };
QuestionsStep DecideQuestions(const PageLook& look, QuestionsRound& round);

// The credit check on the freshly loaded page, a look more: kept as soon as its line shows the
// target; short once the page's data has been in for the line's time to show it; run out past
// the limit. Every round the course video is due a look, and every minute the log a notice.
struct CreditRound {
  std::chrono::milliseconds waited{0};
  std::chrono::milliseconds sinceData{-1};  // since the page's progress data arrived; -1 until then
  std::chrono::milliseconds limit{0};
};
struct CreditStep {
  enum class Verdict { kAwait, kKept, kShort, kRanOut };
  Verdict verdict = Verdict::kAwait;
  bool videoDue = false;
  bool notice = false;
  bool operator==(const CreditStep&) const = default;
};
CreditStep DecideCredit(const PageLook& look, CreditRound& round);

// The practice's record on the course's video page after a submission: recorded when it holds a
// score that differs from scoreBefore; a record without one, or with the same, says nothing of
// this submission.
struct RecordStep {
  enum class Verdict { kAwait, kRecorded, kNotRecorded };
  Verdict verdict = Verdict::kAwait;
  std::string score;
  bool operator==(const RecordStep&) const = default;
};
RecordStep DecideRecord(const PageLook& look, const std::string& scoreBefore);

}  // namespace autostudy
