#include "appcore/activity_log.h"
#include "appcore/date_time.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <limits>
#include <regex>
#include <set>
#include <thread>

#include "context_fixture.h"

namespace autostudy::test {
namespace {

using ActivityLogTest = ContextTest;

// The log's text with every time stamp replaced by "T".
std::string WithoutTimes(const std::string& log) {
  static const std::regex stamp(R"( \[ \d\d:\d\d:\d\d \] )");
  return std::regex_replace(log, stamp, " [ T ] ");
}

TEST_F(ActivityLogTest, NewestLineComesFirstInTheExactFormat) {
  AddLogLine(context, "first");
  AddLogLine(context, "second");
  // An empty message still gets its stamp and its line break.
  AddLogLine(context, "");
  EXPECT_EQ(WithoutTimes(context.window.LogText()), " [ T ] \r\n [ T ] second\r\n [ T ] first\r\n");
}

TEST_F(ActivityLogTest, ControlCharactersBecomeSpacesSoNoMessageForgesALine) {
  struct Case {
    std::string message;
    std::string shown;
  };
  const Case cases[] = {
      {"课程一\r\n [ 09:00:00 ] 课程二", "课程一   [ 09:00:00 ] 课程二"},
      {"a\nb\rc", "a b c"},
      {std::string("tab\tnul") + '\0' + "esc\x1B" + "del\x7F" + "unit\x1F",
       "tab nul esc del unit "},
      // GBK's lead and trail bytes lie above the control codes: "课程" and a full-width space.
      {"\xBF\xCE\xB3\xCC\xA1\xA1\x81\x40\xFE\xFE", "\xBF\xCE\xB3\xCC\xA1\xA1\x81\x40\xFE\xFE"},
  };
  for (const Case& c : cases) {
    context.window.ReplaceLogText("");
    AddLogLine(context, c.message);
    // One line: the forged stamp is part of the message.
    EXPECT_EQ(WithoutTimes(context.window.LogText()),
              WithoutTimes(" [ 00:00:00 ] " + c.shown + "\r\n"))
        << c.shown;
  }
}

TEST_F(ActivityLogTest, ConcurrentLinesAreEachAddedExactlyOnce) {
  constexpr int kThreads = 8;
  constexpr int kLinesPerThread = 400;
  // A consumer takes the changes while the lines arrive, as the view does; rebuilding the log
  // from them must give the model's text.
  context.window.SetChangeListener([] {});
  std::atomic<bool> writing{true};
  std::string mirrored;
  auto applyChanges = [&] {
    auto changes = context.window.TakeLogChanges();
    // A replacement stands for the whole text, so it is taken first; the prepended pieces then go
    // in front of it one by one, in the order they were handed over.
    if (changes.replaced) mirrored = changes.replacementText;
    for (const auto& piece : changes.prepended) mirrored.insert(0, piece);
  };
  std::thread consumer([&] {
    while (writing.load()) applyChanges();
  });
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t) {
    writers.emplace_back([this, t] {
      for (int i = 0; i < kLinesPerThread; ++i) {
        AddLogLine(context, "t" + std::to_string(t) + "-" + std::to_string(i));
      }
    });
  }
  for (auto& writer : writers) writer.join();
  // The consumer is stopped only after the writers have finished, and joined before this thread
  // touches mirrored. The last applyChanges takes what arrived after the consumer's final pass.
  writing.store(false);
  consumer.join();
  applyChanges();

  const std::vector<std::string> messages = LogMessages(context.window);
  // 8 threads with 400 lines each give 3200 messages; as many distinct texts show that none was
  // lost or doubled.
  ASSERT_EQ(messages.size(), size_t{kThreads * kLinesPerThread});
  EXPECT_EQ(std::set<std::string>(messages.begin(), messages.end()).size(), messages.size());
  // Each thread's own lines keep their order: newer above older.
  for (int t = 0; t < kThreads; ++t) {
    const std::string prefix = "t" + std::to_string(t) + "-";
    // The log runs from newest to oldest, so a thread's indexes must fall; 400 lies just above the
    // first one expected, 399.
    int previous = kLinesPerThread;
    for (const auto& message : messages) {
      if (message.rfind(prefix, 0) != 0) continue;
      const int index = std::stoi(message.substr(prefix.size()));
      EXPECT_LT(index, previous);
      previous = index;
    }
  }
  EXPECT_EQ(mirrored, context.window.LogText());
}

// Date-time values: days since 30 December 1899. 45000 is 15 March 2023.
constexpr double At(int hour, int minute, int second) {
  // The fraction is the part of the day gone by: 21:45:00 is 78300 of 86400 seconds, so At(21, 45,
  // 0) is 45000.90625.
  return 45000.0 + (hour * 3600 + minute * 60 + second) / 86400.0;
}

struct FormatCase {
  double value;
  const char* datePicture;
  const char* timePicture;
  bool force24Hour;
  const char* expected;
};

class FormatDateTimeTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FormatDateTimeTest, FormatsPictures) {
  const FormatCase& c = GetParam();
  EXPECT_EQ(FormatDateTime(c.value, c.datePicture, c.timePicture, c.force24Hour, 0), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, FormatDateTimeTest,
    ::testing::Values(
        // The log's own arguments: the time alone, on the 24-hour clock.
        FormatCase{At(9, 5, 7), "", "hh:mm:ss", true, "09:05:07"},
        FormatCase{At(21, 45, 0), "", "hh:mm:ss", true, "21:45:00"},
        FormatCase{At(0, 0, 0), "", "hh:mm:ss", true, "00:00:00"},
        FormatCase{At(23, 59, 59), "", "hh:mm:ss", true, "23:59:59"},
        // Without the forced option hh is the 12-hour clock.
        FormatCase{At(21, 45, 0), "", "hh:mm:ss tt", false, "09:45:00 PM"},
        // A date picture gives the date in front of the time; an empty one gives none.
        FormatCase{At(21, 45, 0), "yyyy-MM-dd ", "HH:mm", false, "2023-03-15 21:45"},
        FormatCase{At(9, 5, 7), "d/M/yy", "", false, "15/3/23"},
        FormatCase{At(9, 5, 7), "", "", true, ""}));

TEST(FormatDateTime, ValueThatIsNoDateGivesEmptyText) {
  EXPECT_EQ(FormatDateTime(std::numeric_limits<double>::quiet_NaN(), "", "hh:mm:ss", true, 0), "");
  // 1e12 days lie billions of years ahead, so this is a finite number that still gives no date.
  EXPECT_EQ(FormatDateTime(1e12, "yyyy", "hh", true, 0), "");
}

TEST(FormatDateTime, CurrentTimeMatchesTheLocalClock) {
  using std::chrono::system_clock;
  // The clock may tick while the value is formatted, so the local time is read before and after,
  // and either text is accepted.
  const std::time_t before = system_clock::to_time_t(system_clock::now());
  const std::string formatted = FormatDateTime(CurrentDateTime(), "", "hh:mm:ss", true, 0);
  const std::time_t after = system_clock::to_time_t(system_clock::now());
  auto asText = [](std::time_t t) {
    std::tm local{};
    localtime_r(&t, &local);
    char buffer[16];
    std::strftime(buffer, sizeof buffer, "%H:%M:%S", &local);
    return std::string(buffer);
  };
  EXPECT_TRUE(formatted == asText(before) || formatted == asText(after)) << formatted;
}

}  // namespace
}  // namespace autostudy::test
