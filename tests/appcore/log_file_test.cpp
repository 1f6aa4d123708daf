#include "appcore/log_file.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <ostream>
#include <regex>
#include <string>
#include <system_error>
#include <vector>

#include "appcore/activity_log.h"
#include "appcore/date_time.h"
#include "context_fixture.h"
#include "file_bytes.h"
#include "local_server.h"
#include "platform/codepage.h"
#include "platform/utf8_literal.h"
#include "weblib/text.h"

namespace autostudy::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// 15 March 2023 at noon, as days since 30 December 1899.
constexpr double kMarch15Noon = 45000.5;
// Ample for any write on a busy machine: a writer that needs longer is stuck.
constexpr std::chrono::seconds kWriteWait{30};

// The system's words for an error number, as the log file reports them.
std::string Reason(int error) {
  return platform::Utf8ToGbk(std::generic_category().message(error));
}

// The messages of a file's lines (UTF-8 read back as GBK), without their date and time.
std::vector<std::string> FileMessages(const std::string& bytes) {
  constexpr size_t kStamp = sizeof("2023-03-15 12:00:00 ") - 1;
  std::vector<std::string> messages;
  for (const std::string& line : weblib::SplitText(platform::Utf8ToGbk(bytes), "\n")) {
    if (line.size() >= kStamp) messages.push_back(line.substr(kStamp));
  }
  return messages;
}

class LogFileTest : public ContextTest {
 protected:
  std::string Logs() const { return temp_.File("logs"); }
  std::string TodaysFile() {
    EXPECT_TRUE(context.logFile.Flush(kWriteWait));
    return testsupport::ReadFileBytes(context.logFile.FileFor(CurrentDateTime()));
  }

  testsupport::TempDir temp_;
};

TEST_F(LogFileTest, EveryLogLineIsAppendedInUtf8WithDateAndTime) {
  KeepLogFiles(context, Logs());
  AddLogLine(context, "开始执行任务");
  // A page's text that tries to forge a line of its own, with a false time stamp.
  AddLogLine(context, "课程一\r\n2023-03-15 12:00:00 课程二");

  const std::string file = TodaysFile();
  static const std::regex kLines(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d [^\n]*\n\d{4}-[^\n]*\n)");
  EXPECT_TRUE(std::regex_match(file, kLines)) << file;
  EXPECT_NE(file.find(platform::Utf8(u8" 开始执行任务\n")), std::string::npos);
  // The newest line last, as files grow; the message stays on its own line.
  EXPECT_NE(file.find(platform::Utf8(u8" 课程一  2023-03-15 12:00:00 课程二\n")),
            std::string::npos);
  EXPECT_LT(file.find(platform::Utf8(u8"开始执行任务")), file.find(platform::Utf8(u8"课程一")));
}

TEST_F(LogFileTest, LinesBeforeTheFolderIsKnownAreWrittenWhenItOpens) {
  AddLogLine(context, "Quillora全自动学习工具 V1.1.4");
  KeepLogFiles(context, Logs());
  AddLogLine(context, "Quillora,启动就绪");

  const std::string file = TodaysFile();
  const auto caption = file.find(platform::Utf8(u8"Quillora全自动学习工具 V1.1.4"));
  ASSERT_NE(caption, std::string::npos);
  EXPECT_GT(file.find(platform::Utf8(u8"Quillora,启动就绪")), caption);
}

TEST_F(LogFileTest, ReplacedWindowTextStaysInTheFile) {
  KeepLogFiles(context, Logs());
  AddLogLine(context, "选择了 A");
  AddLogLine(context, "提交试题 ");
  context.window.ReplaceLogText("正在执行下一条");

  EXPECT_EQ(context.window.LogText(), "正在执行下一条");
  const std::string file = TodaysFile();
  EXPECT_NE(file.find(platform::Utf8(u8"选择了 A\n")), std::string::npos);
  EXPECT_NE(file.find(platform::Utf8(u8"提交试题 \n")), std::string::npos);
  EXPECT_EQ(file.find(platform::Utf8(u8"正在执行下一条")), std::string::npos);
}

mode_t ModeOf(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

// The log holds every page address: under the common umask 022 its folder and files are the
// user's alone, and those an earlier version left readable by everyone are closed to others.
TEST(PrivateLogFiles, FolderAndFilesAreTheUsersAloneWhateverTheUmask) {
  struct Case {
    const char* name;
    mode_t folderBefore;  // 0: no folder yet
    mode_t fileBefore;    // 0: no file yet
  };
  const mode_t umaskBefore = umask(022);
  for (const Case& c : {Case{"new", 0, 0}, Case{"left open by an earlier version", 0755, 0644},
                        Case{"open file in a closed folder", 0700, 0664}}) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir temp;
    const std::string logs = temp.File("data/logs");
    const double now = CurrentDateTime();
    const std::string dayFile = DailyLogFile(logs, now);
    if (c.folderBefore) {
      std::filesystem::create_directories(logs);
      chmod(logs.c_str(), c.folderBefore);
    }
    if (c.fileBefore) {
      testsupport::WriteFileBytes(dayFile, "earlier\n");
      chmod(dayFile.c_str(), c.fileBefore);
    }
    {
      LogFile log;
      log.Open(logs, nullptr);
      log.Append(now, "行");
      ASSERT_TRUE(log.Flush(kWriteWait));
    }
    EXPECT_EQ(ModeOf(logs), 0700u);
    EXPECT_EQ(ModeOf(dayFile), 0600u);
    EXPECT_EQ(FileMessages(testsupport::ReadFileBytes(dayFile)).back(), "行");
    if (c.fileBefore) {
      EXPECT_EQ(testsupport::ReadFileBytes(dayFile).rfind("earlier\n", 0), 0u);
    }
  }
  umask(umaskBefore);
}

TEST_F(LogFileTest, EachDayHasItsFileAndFilesOlderThanFourteenDaysGo) {
  std::filesystem::create_directories(Logs());
  const auto put = [&](const std::string& name) {
    testsupport::WriteFileBytes(Logs() + "/" + name, "x");
  };
  put("autostudy-2023-03-01.log");  // 14 days before the 15th: gone
  put("autostudy-2023-03-02.log");  // 13 days before: kept
  put("notes.txt");                 // not a log file: kept
  KeepLogFiles(context, Logs());

  context.logFile.Append(kMarch15Noon - 1, "the 14th");
  context.logFile.Append(kMarch15Noon, "the 15th");
  context.logFile.Append(kMarch15Noon + 0.25, "the 15th, evening");
  ASSERT_TRUE(context.logFile.Flush(kWriteWait));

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

// A folder that cannot be written costs one line in the window, whatever the number of lines; the
// report's own line, which cannot be written either, is not reported again.
TEST_F(LogFileTest, UnwritableFolderCostsOneLineInTheWindow) {
  testsupport::WriteFileBytes(temp_.File("blocked"), "a file where the folder would be");
  KeepLogFiles(context, temp_.File("blocked") + "/logs");
  AddLogLine(context, "first");
  ASSERT_TRUE(context.logFile.Flush(kWriteWait));
  AddLogLine(context, "second");
  ASSERT_TRUE(context.logFile.Flush(kWriteWait));

  const std::string file = context.logFile.FileFor(CurrentDateTime());
  EXPECT_THAT(LogMessagesInOrder(context.window),
              ElementsAre("first", "日志文件无法写入 " + file + ": " + Reason(ENOTDIR), "second"));
}

// A log file of its own, in data/logs, whose failure reports are kept.
class OwnLogFileTest : public ::testing::Test {
 protected:
  std::string Logs() const { return temp_.File("data/logs"); }
  std::string DayFile() const { return Logs() + "/autostudy-2023-03-15.log"; }

  void Open() {
    log_->Open(Logs(), [this](const std::string& line) {
      std::lock_guard lock(reportsLock_);
      reports_.push_back(line);
    });
  }
  std::vector<std::string> Reports() {
    std::lock_guard lock(reportsLock_);
    return reports_;
  }
  void Append(const std::vector<std::string>& messages) {
    for (const std::string& message : messages) log_->Append(kMarch15Noon, message);
  }

  testsupport::TempDir temp_;
  std::mutex reportsLock_;
  std::vector<std::string> reports_;
  // Goes first, while the reports it may still add to are there.
  std::unique_ptr<LogFile> log_ = std::make_unique<LogFile>();
};

// What a FIFO has buffered, read without waiting.
std::string ReadAvailable(int fifo) {
  std::string bytes;
  char piece[4096];
  for (ssize_t count; (count = read(fifo, piece, sizeof piece)) > 0;) bytes.append(piece, count);
  return bytes;
}

TEST_F(OwnLogFileTest, AfterAFailureTheFileCountsTheLostLinesAndANewFailureIsReportedAgain) {
  std::filesystem::create_directories(Logs());
  std::filesystem::create_symlink("/dev/full", DayFile());
  Open();
  Append({"lost 1", "lost 2"});
  ASSERT_TRUE(log_->Flush(kWriteWait));
  std::filesystem::remove(DayFile());
  Append({"back"});
  ASSERT_TRUE(log_->Flush(kWriteWait));
  EXPECT_THAT(FileMessages(testsupport::ReadFileBytes(DayFile())),
              ElementsAre("日志文件写入中断,2 行未保存", "back"));

  std::filesystem::remove(DayFile());
  std::filesystem::create_symlink("/dev/full", DayFile());
  Append({"lost again"});
  ASSERT_TRUE(log_->Flush(kWriteWait));
  const std::string full = "日志文件无法写入 " + DayFile() + ": " + Reason(ENOSPC);
  EXPECT_THAT(Reports(), ElementsAre(full, full));
}

TEST_F(OwnLogFileTest, LinesBeyondTheLimitBeforeOpenAreCountedInTheFile) {
  for (size_t i = 0; i < kLogLinesWaitingLimit + 5; ++i) Append({std::to_string(i)});
  Open();
  ASSERT_TRUE(log_->Flush(kWriteWait));

  const std::vector<std::string> messages = FileMessages(testsupport::ReadFileBytes(DayFile()));
  ASSERT_EQ(messages.size(), kLogLinesWaitingLimit + 1);
  EXPECT_EQ(messages.front(), "日志文件写入中断,5 行未保存");
  EXPECT_EQ(messages[1], "0");
  EXPECT_EQ(messages.back(), std::to_string(kLogLinesWaitingLimit - 1));
  EXPECT_THAT(Reports(), IsEmpty());
}

// A FIFO without a reader as the day's file: opening it to write waits, like a disk that hangs.
// Every Append below returns at once, or the test would never get to open the reader.
TEST_F(OwnLogFileTest, AHangingDiskHoldsNoCallerAndTheQueueStaysBounded) {
  std::filesystem::create_directories(Logs());
  ASSERT_EQ(mkfifo(DayFile().c_str(), 0600), 0);
  Open();
  // Whatever the writer took before it stuck, twice the limit and one more overflow the queue.
  const size_t lines = 2 * kLogLinesWaitingLimit + 1;
  for (size_t i = 0; i < lines; ++i) Append({std::to_string(i)});
  EXPECT_THAT(Reports(), ElementsAre("日志文件无法写入 " + DayFile() +
                                     ": 磁盘无响应,已有 1000 行等待写入,新的行暂不保存"));

  // A reader (also a writer, so that it never sees an end) lets the stuck open through; later
  // opens find no FIFO and make a plain file.
  const int fifo = open(DayFile().c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(fifo, 0);
  std::filesystem::remove(DayFile());
  ASSERT_TRUE(log_->Flush(kWriteWait));
  std::vector<std::string> messages = FileMessages(ReadAvailable(fifo));
  close(fifo);
  const std::vector<std::string> rest = FileMessages(testsupport::ReadFileBytes(DayFile()));
  messages.insert(messages.end(), rest.begin(), rest.end());

  // The lines that found room are written in order, the first limit's worth at least; those that
  // came while the queue was full are counted once.
  static const std::regex kNote("日志文件写入中断,(\\d+) 行未保存");
  std::vector<size_t> written;
  size_t dropped = 0;
  for (const std::string& message : messages) {
    std::smatch note;
    if (std::regex_match(message, note, kNote)) {
      EXPECT_EQ(dropped, 0u);
      dropped = std::stoul(note[1]);
    } else {
      written.push_back(std::stoul(message));
    }
  }
  EXPECT_TRUE(std::is_sorted(written.begin(), written.end()));
  ASSERT_GE(written.size(), kLogLinesWaitingLimit);
  EXPECT_EQ(written[kLogLinesWaitingLimit - 1], kLogLinesWaitingLimit - 1);
  EXPECT_GT(dropped, 0u);
  EXPECT_EQ(written.size() + dropped, lines);
  EXPECT_EQ(Reports().size(), 1u);
}

// The end of a log file waits a bounded time for a stuck writer, which then goes on alone and
// still writes when the disk answers.
TEST_F(OwnLogFileTest, EndingWhileTheDiskHangsLeavesTheWriterToFinish) {
  std::filesystem::create_directories(Logs());
  ASSERT_EQ(mkfifo(DayFile().c_str(), 0600), 0);
  Open();
  Append({"last words"});
  log_.reset();

  const int fifo = open(DayFile().c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(fifo, 0);
  pollfd ready{fifo, POLLIN, 0};
  ASSERT_EQ(poll(&ready, 1, std::chrono::milliseconds(kWriteWait).count()), 1);
  EXPECT_EQ(ReadAvailable(fifo), "2023-03-15 12:00:00 last words\n");
  close(fifo);
}

// Each fault in data/logs, put there before the first line, with the error it brings.
struct Fault {
  const char* name;
  void (*make)(const std::string& logs, const std::string& dayFile);
  int error;
};

void PrintTo(const Fault& fault, std::ostream* out) {
  *out << fault.name;
}

class LogFileFaultTest : public OwnLogFileTest, public ::testing::WithParamInterface<Fault> {};

TEST_P(LogFileFaultTest, IsReportedOnceWithTheFileAndTheReason) {
  GetParam().make(Logs(), DayFile());
  Open();
  Append({"one"});
  ASSERT_TRUE(log_->Flush(kWriteWait));
  Append({"two", "three"});
  ASSERT_TRUE(log_->Flush(kWriteWait));
  EXPECT_THAT(Reports(),
              ElementsAre("日志文件无法写入 " + DayFile() + ": " + Reason(GetParam().error)));
}

INSTANTIATE_TEST_SUITE_P(
    Faults, LogFileFaultTest,
    ::testing::Values(Fault{"FolderIsAFile",
                            [](const std::string& logs, const std::string&) {
                              testsupport::WriteFileBytes(logs, "x");
                            },
                            ENOTDIR},
                      Fault{"FoldersParentIsAFile",
                            [](const std::string& logs, const std::string&) {
                              testsupport::WriteFileBytes(std::filesystem::path(logs).parent_path(),
                                                          "x");
                            },
                            ENOTDIR},
                      Fault{"DaysFileIsAFolder",
                            [](const std::string&, const std::string& dayFile) {
                              std::filesystem::create_directories(dayFile);
                            },
                            EISDIR},
                      Fault{"DiskIsFull",
                            [](const std::string& logs, const std::string& dayFile) {
                              std::filesystem::create_directories(logs);
                              std::filesystem::create_symlink("/dev/full", dayFile);
                            },
                            ENOSPC}),
    [](const ::testing::TestParamInfo<Fault>& info) { return std::string(info.param.name); });

// Pruning runs on every new day; a folder it cannot read must end it with a reason, not an
// exception. A folder not made yet has nothing to prune.
TEST(RemoveOldDailyFiles, AFolderThatCannotBeReadEndsItWithTheReason) {
  testsupport::TempDir temp;
  testsupport::WriteFileBytes(temp.File("file"), "x");
  const struct {
    std::string directory;
    std::string reason;
  } cases[] = {{temp.File("file"), Reason(ENOTDIR)}, {temp.File("missing"), ""}};
  for (const auto& c : cases) {
    const platform::Status pruned = RemoveOldDailyFiles(c.directory, kMarch15Noon);
    EXPECT_EQ(static_cast<bool>(pruned), c.reason.empty()) << c.directory;
    EXPECT_EQ(pruned.Reason(), c.reason) << c.directory;
  }
}

}  // namespace
}  // namespace autostudy::test
