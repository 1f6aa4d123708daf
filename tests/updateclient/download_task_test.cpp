#include "updateclient/download_task.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

#include "file_bytes.h"
#include "local_server.h"
#include "signing_keys.h"

namespace {

using updateclient::DownloadTasks;

// Serves "/file" only once the test opens the gate, so tasks stay running meanwhile.
class GatedServer {
 public:
  GatedServer() {
    server_.Routes().Get("/file", [this](const httplib::Request&, httplib::Response& response) {
      std::unique_lock lock(mutex_);
      // Bounded, so a failing test cannot hang the suite.
      opened_.wait_for(lock, std::chrono::seconds(30), [this] { return open_; });
      response.set_content("file body", "application/octet-stream");
    });
    started_ = server_.Start();
  }
  bool Started() const { return started_; }
  std::string Url() const { return server_.Url("/file"); }
  void Open() {
    {
      std::lock_guard lock(mutex_);
      open_ = true;
    }
    opened_.notify_all();
  }

 private:
  testsupport::LocalServer server_;
  std::mutex mutex_;
  std::condition_variable opened_;
  bool open_ = false;
  bool started_ = false;
};

size_t TaskCount(DownloadTasks& tasks) {
  tasks.lock.Enter();
  const size_t count = tasks.list.size();
  tasks.lock.Leave();
  return count;
}

TEST(DownloadTask, SameNonZeroIdIsRefusedWhileTheFirstRuns) {
  GatedServer server;
  ASSERT_TRUE(server.Started());
  testsupport::TempDir dir;
  DownloadTasks tasks;

  EXPECT_EQ(updateclient::StartDownloadTask(tasks, server.Url(), dir.File("a"), 7), 1);
  EXPECT_EQ(updateclient::StartDownloadTask(tasks, server.Url(), dir.File("b"), 7), -1);
  // Id 0 means "no id": never refused.
  EXPECT_EQ(updateclient::StartDownloadTask(tasks, server.Url(), dir.File("c")), 1);
  EXPECT_EQ(updateclient::StartDownloadTask(tasks, server.Url(), dir.File("d")), 1);
  tasks.lock.Enter();
  const size_t running = tasks.list.size();
  const int32_t firstId = running ? tasks.list.front()->taskId : 0;
  const std::string firstPath = running ? tasks.list.front()->savePath : "";
  tasks.lock.Leave();
  EXPECT_EQ(running, 3u);
  EXPECT_EQ(firstId, 7);
  EXPECT_EQ(firstPath, dir.File("a"));

  server.Open();
  ASSERT_TRUE(updateclient::WaitForDownloadTasks(tasks, std::chrono::seconds(30)));
  EXPECT_EQ(TaskCount(tasks), 0u);
  for (const char* name : {"a", "c", "d"})
    EXPECT_EQ(testsupport::ReadFileBytes(dir.File(name)), "file body");
  EXPECT_EQ(testsupport::ReadFileBytes(dir.File("b")), "");

  // Once the first has left the list its id is free again.
  EXPECT_EQ(updateclient::StartDownloadTask(tasks, server.Url(), dir.File("e"), 7), 1);
  ASSERT_TRUE(updateclient::WaitForDownloadTasks(tasks, std::chrono::seconds(30)));
  EXPECT_EQ(testsupport::ReadFileBytes(dir.File("e")), "file body");
}

// The start-up waits for its updater fetch on the GUI thread: the wait gives up at its limit
// while the task still runs, and reports success once the list is empty.
TEST(DownloadTask, WaitEndsAtItsLimitWhileATaskRuns) {
  GatedServer server;
  ASSERT_TRUE(server.Started());
  testsupport::TempDir dir;
  DownloadTasks tasks;
  ASSERT_EQ(updateclient::StartDownloadTask(tasks, server.Url(), dir.File("a")), 1);

  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(updateclient::WaitForDownloadTasks(tasks, std::chrono::milliseconds(300)));
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, std::chrono::milliseconds(300));
  EXPECT_LT(waited, std::chrono::seconds(5));
  EXPECT_EQ(TaskCount(tasks), 1u);

  server.Open();
  EXPECT_TRUE(updateclient::WaitForDownloadTasks(tasks, std::chrono::seconds(30)));
  EXPECT_EQ(testsupport::ReadFileBytes(dir.File("a")), "file body");
}

// A downloader that cannot start never signals; the task must end anyway.
TEST(DownloadTask, TaskThatCannotDownloadStillLeavesTheList) {
  DownloadTasks tasks;
  EXPECT_EQ(updateclient::StartDownloadTask(tasks, "", "/nonexistent/x", 3), 1);
  ASSERT_TRUE(updateclient::WaitForDownloadTasks(tasks, std::chrono::seconds(30)));
  EXPECT_EQ(TaskCount(tasks), 0u);
}

TEST(DownloadTask, NoRoutineStartsNoThread) {
  DownloadTasks tasks;
  EXPECT_FALSE(
      updateclient::StartThreadWithArguments(nullptr, tasks, "a", "b", 1, nullptr).joinable());
}

}  // namespace
