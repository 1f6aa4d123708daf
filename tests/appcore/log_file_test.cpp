#include "appcore/log_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <regex>
#include <string>
#include <system_error>

#include "appcore/activity_log.h"
#include "appcore/date_time.h"
#include "context_fixture.h"
#include "file_bytes.h"
#include "local_server.h"
#include "platform/codepage.h"
#include "platform/utf8_literal.h"

namespace autostudy::test {
namespace {

using ::testing::ElementsAre;

// 15 March 2023 at noon, as days since 30 December 1899.
constexpr double kMarch15Noon = 45000.5;

// The system's words for an error number, as the log file reports them.
std::string Reason(int error) {
  return platform::Utf8ToGbk(std::generic_category().message(error));
}

class LogFileTest : public ContextTest {
 protected:
  std::string Logs() const { return temp_.File("logs"); }
  std::string TodaysFile() const {
    return testsupport::ReadFileBytes(context.logFile.FileFor(CurrentDateTime()));
  }

  testsupport::TempDir temp_;
};

TEST_F(LogFileTest, EveryLogLineIsAppendedInUtf8WithDateAndTime) {
  context.logFile.Open(Logs());
  AddLogLine(context, "开始执行任务");
  AddLogLine(context, "课程一\r\n课程二");

  const std::string file = TodaysFile();
  static const std::regex kLines(
      R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d [^\n]*\n\d{4}-[^\n]*\n[^\n]*\n)");
  EXPECT_TRUE(std::regex_match(file, kLines)) << file;
  EXPECT_NE(file.find(platform::Utf8(u8" 开始执行任务\n")), std::string::npos);
  // The newest line last, as files grow; the message's own break kept.
  EXPECT_NE(file.find(platform::Utf8(u8" 课程一\n课程二\n")), std::string::npos);
  EXPECT_LT(file.find(platform::Utf8(u8"开始执行任务")), file.find(platform::Utf8(u8"课程一")));
}

TEST_F(LogFileTest, LinesBeforeTheFolderIsKnownAreWrittenWhenItOpens) {
  AddLogLine(context, "Quillora全自动学习工具 V1.1.4");
  context.logFile.Open(Logs());
  AddLogLine(context, "Quillora,启动就绪");

  const std::string file = TodaysFile();
  const auto caption = file.find(platform::Utf8(u8"Quillora全自动学习工具 V1.1.4"));
  ASSERT_NE(caption, std::string::npos);
  EXPECT_GT(file.find(platform::Utf8(u8"Quillora,启动就绪")), caption);
}

TEST_F(LogFileTest, ReplacedWindowTextStaysInTheFile) {
  context.logFile.Open(Logs());
  AddLogLine(context, "选择了 A");
  AddLogLine(context, "提交试题 ");
  context.window.ReplaceLogText("正在执行下一条");

  EXPECT_EQ(context.window.LogText(), "正在执行下一条");
  const std::string file = TodaysFile();
  EXPECT_NE(file.find(platform::Utf8(u8"选择了 A\n")), std::string::npos);
  EXPECT_NE(file.find(platform::Utf8(u8"提交试题 \n")), std::string::npos);
  EXPECT_EQ(file.find(platform::Utf8(u8"正在执行下一条")), std::string::npos);
}

TEST_F(LogFileTest, EachDayHasItsFileAndFilesOlderThanFourteenDaysGo) {
  std::filesystem::create_directories(Logs());
  const auto put = [&](const std::string& name) {
    testsupport::WriteFileBytes(Logs() + "/" + name, "x");
  };
  put("autostudy-2023-03-01.log");  // 14 days before the 15th: gone
  put("autostudy-2023-03-02.log");  // 13 days before: kept
  put("notes.txt");                 // not a log file: kept
  context.logFile.Open(Logs());

  context.logFile.Append(kMarch15Noon - 1, "the 14th");
  context.logFile.Append(kMarch15Noon, "the 15th");
  context.logFile.Append(kMarch15Noon + 0.25, "the 15th, evening");

  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(Logs())) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_THAT(names, ElementsAre("autostudy-2023-03-02.log", "autostudy-2023-03-14.log",
                                 "autostudy-2023-03-15.log", "notes.txt"));
  EXPECT_EQ(testsupport::ReadFileBytes(Logs() + "/autostudy-2023-03-14.log"),
            "2023-03-14 12:00:00 the 14th\n");
  EXPECT_EQ(testsupport::ReadFileBytes(Logs() + "/autostudy-2023-03-15.log"),
            "2023-03-15 12:00:00 the 15th\n2023-03-15 18:00:00 the 15th, evening\n");
}

// A folder that cannot be written costs the file's copy, never the window's line.
TEST_F(LogFileTest, UnwritableFolderStillShowsTheLine) {
  testsupport::WriteFileBytes(temp_.File("blocked"), "a file where the folder would be");
  context.logFile.Open(temp_.File("blocked") + "/logs");
  AddLogLine(context, "still shown");
  EXPECT_THAT(LogMessages(context.window), ElementsAre("still shown"));
}

// Pruning runs on every new day; a folder it cannot read must end it with a reason, not an
// exception.
TEST(RemoveOldDailyFiles, AFolderThatCannotBeReadEndsItWithTheReason) {
  testsupport::TempDir temp;
  testsupport::WriteFileBytes(temp.File("file"), "x");
  const struct {
    std::string directory;
    int error;
  } cases[] = {{temp.File("file"), ENOTDIR}, {temp.File("missing"), ENOENT}};
  for (const auto& c : cases) {
    const platform::Status pruned = RemoveOldDailyFiles(c.directory, kMarch15Noon);
    EXPECT_FALSE(pruned) << c.directory;
    EXPECT_EQ(pruned.Reason(), Reason(c.error)) << c.directory;
  }
}

}  // namespace
}  // namespace autostudy::test
