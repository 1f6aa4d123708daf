#include "automation/wait_rounds.h"

#include "automation/recovery_limits.h"
#include "weblib/json_document.h"

namespace autostudy {

using std::chrono::milliseconds;
using namespace limits;

bool IsMultiple(milliseconds duration, milliseconds step) {
  return duration.count() > 0 && duration.count() % step.count() == 0;
}

bool PracticeIsEmpty(const PageLook& look) {
  weblib::JsonDocument answers;
  return answers.Parse(look.answers) && answers.TypeOf("data") == weblib::JsonType::kArray &&
         answers.Count("data") == 0;
}

bool AnswersCaptured(const PageLook& look) {
  weblib::JsonDocument answers;
  answers.Parse(look.answers);
  return answers.Count("data") > 0;
}

QuestionsStep DecideQuestions(const PageLook& look, QuestionsRound& round) {
  if (look.optionLabels > 4) return QuestionsStep::kShown;
  if (PracticeIsEmpty(look)) return QuestionsStep::kEmpty;
  if (round.waited >= kQuestionsLimit) {
    if (++round.reloads > 1) return QuestionsStep::kNotLoaded;
    round.waited = milliseconds(0);
    return QuestionsStep::kReload;
  }
  round.waited += kLookEvery;
  return QuestionsStep::kPoll;
}

CreditStep DecideCredit(const PageLook& look, CreditRound& round) {
  using Verdict = CreditStep::Verdict;
  round.waited += kLookEvery;
  const auto& reading = look.reading;
  if (reading && reading->ReachesTarget()) return {.verdict = Verdict::kKept};
  if (round.sinceData >= milliseconds(0)) {
    round.sinceData += kLookEvery;
  } else if (!look.progressRecord.empty()) {
    round.sinceData = milliseconds(0);
  }
  // A line read before the page's data arrived may be its placeholder; after it, its verdict.
  if (reading && round.sinceData >= kCreditSettle) return {.verdict = Verdict::kShort};
  CreditStep step{.videoDue = IsMultiple(round.waited, kRound)};
  if (round.waited >= round.limit) {
    step.verdict = Verdict::kRanOut;
  } else {
    step.notice = IsMultiple(round.waited, kRecordNoticeEvery);
  }
  return step;
}

RecordStep DecideRecord(const PageLook& look, const std::string& scoreBefore) {
  weblib::JsonDocument progress;
  if (!progress.Parse(look.progressRecord)) return {};
  const std::string score = progress.GetText("data.pricticeScore");
  if (score.empty() || score == scoreBefore) return {.verdict = RecordStep::Verdict::kNotRecorded};
  return {.verdict = RecordStep::Verdict::kRecorded, .score = score};
}

}  // namespace autostudy
