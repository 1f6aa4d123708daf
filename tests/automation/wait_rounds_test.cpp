#include "automation/wait_rounds.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "automation/recovery_limits.h"

namespace autostudy {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

PageLook WithReading(std::optional<ProgressReading> reading, const std::string& record) {
  PageLook look;
  look.reading = reading;
  look.progressRecord = record;
  return look;
}

struct QuestionsRow {
  const char* name;
  int optionLabels;
  std::string answers;
  QuestionsRound in;
  QuestionsStep step;
  QuestionsRound out;
};

TEST(WaitRoundsTest, QuestionsRows) {
  const std::vector<QuestionsRow> rows = {
      {"five labels show the questions", 5, "", {}, QuestionsStep::kShown, {}},
      {"four labels are no questions yet", 4, "", {}, QuestionsStep::kPoll, {milliseconds(250)}},
      {"answers alone show nothing",
       0,
       R"({"data":[{"ans":"A"}]})",
       {milliseconds(500)},
       QuestionsStep::kPoll,
       {milliseconds(750)}},
      {"an empty list of answers", 0, R"({"data":[]})", {}, QuestionsStep::kEmpty, {}},
      {"past the limit: one reload", 0, "", {seconds(30)}, QuestionsStep::kReload, {{}, 1}},
      {"still none after it", 0, "", {seconds(30), 1}, QuestionsStep::kNotLoaded, {seconds(30), 2}},
  };
  for (const QuestionsRow& row : rows) {
    SCOPED_TRACE(row.name);
    PageLook look;
    look.optionLabels = row.optionLabels;
    look.answers = row.answers;
    QuestionsRound round = row.in;
    EXPECT_EQ(DecideQuestions(look, round), row.step);
    EXPECT_EQ(round.waited, row.out.waited);
    EXPECT_EQ(round.reloads, row.out.reloads);
  }
}

struct CreditRow {
  const char* name;
  std::optional<ProgressReading> reading;
  std::string record;
  CreditRound in;
  CreditStep step;
  milliseconds sinceDataOut;
};

TEST(WaitRoundsTest, CreditRows) {
  using Verdict = CreditStep::Verdict;
  const ProgressReading target{90, 95};
  const ProgressReading short_{90, 40};
  const std::string data = R"({"data":{}})";
  const std::vector<CreditRow> rows = {
      {"the target shows",
       target,
       "",
       {seconds(0), seconds(-1), seconds(60)},
       {Verdict::kKept},
       seconds(-1)},
      {"short before the data: a placeholder",
       short_,
       "",
       {seconds(0), seconds(-1), seconds(60)},
       {},
       seconds(-1)},
      {"short as the data arrives",
       short_,
       data,
       {seconds(0), seconds(-1), seconds(60)},
       {},
       seconds(0)},
      {"short once the line had its time",
       short_,
       data,
       {milliseconds(1750), milliseconds(1750), seconds(60)},
       {Verdict::kShort},
       seconds(2)},
      {"no reading, however long the data is in",
       std::nullopt,
       data,
       {seconds(2), seconds(5), seconds(60)},
       {},
       milliseconds(5250)},
      {"a round: the video is due a look",
       std::nullopt,
       "",
       {milliseconds(4750), seconds(-1), seconds(60)},
       {.videoDue = true},
       seconds(-1)},
      {"a minute within the limit: a notice",
       std::nullopt,
       "",
       {milliseconds(59750), seconds(-1), seconds(120)},
       {.videoDue = true, .notice = true},
       seconds(-1)},
      {"the limit: run out",
       std::nullopt,
       "",
       {milliseconds(59750), seconds(-1), seconds(60)},
       {Verdict::kRanOut, true},
       seconds(-1)},
  };
  for (const CreditRow& row : rows) {
    SCOPED_TRACE(row.name);
    CreditRound round = row.in;
    EXPECT_EQ(DecideCredit(WithReading(row.reading, row.record), round), row.step);
    EXPECT_EQ(round.waited, row.in.waited + limits::kLookEvery);
    EXPECT_EQ(round.sinceData, row.sinceDataOut);
  }
}

struct RecordRow {
  const char* name;
  std::string record;
  std::string scoreBefore;
  RecordStep step;
};

TEST(WaitRoundsTest, RecordRows) {
  using Verdict = RecordStep::Verdict;
  const std::vector<RecordRow> rows = {
      {"no record yet", "", "", {}},
      {"a record that is no document yet", "<html>", "", {}},
      {"a record without a score", R"({"data":{}})", "", {Verdict::kNotRecorded}},
      {"the score before", R"({"data":{"pricticeScore":"80"}})", "80", {Verdict::kNotRecorded}},
      {"a score appeared", R"({"data":{"pricticeScore":"80"}})", "", {Verdict::kRecorded, "80"}},
      {"the score changed",
       R"({"data":{"pricticeScore":"100"}})",
       "80",
       {Verdict::kRecorded, "100"}},
  };
  for (const RecordRow& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(DecideRecord(WithReading(std::nullopt, row.record), row.scoreBefore), row.step);
  }
}

}  // namespace
}  // namespace autostudy
