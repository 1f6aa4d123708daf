/*
 * Runs the downloader against servers inside the test process and judges it by the bytes on disk,
 * the request the server received and whether the done event fires. A typical test starts a
 * transfer into a path of its own temporary directory, then waits for the event or calls Stop, and
 * only then looks at the file. The event resets itself when a wait succeeds, so a later wait of
 * zero length shows whether another signal came. The raw server lets a test choose where a
 * response is cut and how long it stalls, which makes the write buffer visible from outside. Two
 * short tests at the end pin down the lock and the event themselves.
 */
#include "weblib/file_downloader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "file_bytes.h"
#include "local_server.h"
#include "platform/event.h"
#include "platform/tls_trust.h"
#include "weblib/lock.h"

namespace weblib {
namespace {

using namespace std::chrono_literals;
using testsupport::RawConnection;
using testsupport::RawHttpServer;
using testsupport::RawRequest;
using testsupport::RawResponse;
using testsupport::TempDir;

// Upper bound for waits that should succeed. They return as soon as their condition holds, so only
// a failing run spends the whole ten seconds.
constexpr auto kDeadline = 10s;

// Byte i is seed + 7 * i cut to eight bits, so seed 1 gives 1, 8, 15. The sequence repeats only
// after 256 bytes, so a lost or shifted piece shows in a comparison unless the shift is a multiple
// of 256.
std::string Pattern(size_t size, char seed) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(seed + i * 7);
  return bytes;
}

// Gives -1 for a file that is missing or cannot be queried, which keeps it apart from an empty
// one. The error code overload does not throw for a missing file, so callers may poll before the
// file exists.
int64_t FileSize(const std::string& path) {
  std::error_code error;
  auto size = std::filesystem::file_size(path, error);
  return error ? -1 : static_cast<int64_t>(size);
}

// Waits until the file has exactly size bytes and keeps them for a moment; false on deadline.
bool FileSettlesAt(const std::string& path, int64_t size) {
  auto deadline = std::chrono::steady_clock::now() + kDeadline;
  auto stableSince = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() < deadline) {
    if (FileSize(path) != size) {
      // Any other size restarts the 300 ms, so a file that merely passes through the wanted size
      // on its way to a larger one is not accepted.
      stableSince = std::chrono::steady_clock::now();
    } else if (std::chrono::steady_clock::now() - stableSince > 300ms) {
      return true;
    }
    std::this_thread::sleep_for(5ms);
  }
  return false;
}

// Descriptors of this process that are open on path.
int OpenDescriptors(const std::string& path) {
  int count = 0;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
    std::error_code ignored;
    // The link text is compared as it stands, so path has to be absolute and free of symlinks. A
    // descriptor that closes during the walk yields an empty link, which does not match.
    if (std::filesystem::read_symlink(entry.path(), ignored) == path) ++count;
  }
  return count;
}

// Lets the server send the body piece by piece, one piece each time the test opens the gate.
class Gate {
 public:
  void Open() {
    std::lock_guard lock(mutex_);
    // A running count instead of a flag: an Open that comes before the matching wait is not lost.
    ++opened_;
    condition_.notify_all();
  }
  // Returns false after the deadline, so a server handler does not hang when the test has already
  // given up on an assertion.
  bool WaitOpened(int times) {
    std::unique_lock lock(mutex_);
    return condition_.wait_for(lock, kDeadline, [&] { return opened_ >= times; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable condition_;
  int opened_ = 0;
};

class FileDownloaderTest : public testing::Test {
 protected:
  std::string Target() const { return dir_.File("out.bin"); }

  // Members are destroyed in reverse order, so the downloader goes before the event and the
  // directory it was given.
  TempDir dir_;
  platform::Event done_;
  FileDownloader downloader_;
};

// Both vectors need the same length, because the test reads sizeAfterChunk at the index of each
// chunk.
struct ChunkCase {
  const char* name;
  std::vector<size_t> chunks;
  // The file after each chunk has arrived; the last chunk ends the body, so all is written.
  std::vector<int64_t> sizeAfterChunk;
};

class ChunkTest : public FileDownloaderTest, public testing::WithParamInterface<ChunkCase> {};

// The first chunk is written at once; later ones wait in the 10240-byte buffer until the next
// would overflow it, and a chunk larger than the buffer grows it.
TEST_P(ChunkTest, WritesBehindInTheBuffer) {
  const ChunkCase& c = GetParam();
  std::string body;
  // The chunk's index is its seed, so two chunks of 8000 bytes differ from the first byte on and a
  // swapped order fails the final comparison.
  for (size_t i = 0; i < c.chunks.size(); ++i) body += Pattern(c.chunks[i], static_cast<char>(i));
  Gate gate;
  RawHttpServer server([&](const RawRequest&, RawConnection& connection) {
    std::string head = RawResponse(200, "");
    // The head is built for an empty body, and the real length goes in before its 0, which is then
    // removed. For 32100 bytes the header reads 0, then 321000, then 32100. The removal relies on
    // Content-Length being the last header.
    head.insert(head.find("Content-Length: ") + 16, std::to_string(body.size()));
    head.erase(head.rfind("0\r\n\r\n"), 1);
    connection.Send(head);
    size_t offset = 0;
    for (size_t i = 0; i < c.chunks.size(); ++i) {
      if (!gate.WaitOpened(static_cast<int>(i) + 1)) return;
      connection.Send(std::string_view(body).substr(offset, c.chunks[i]));
      offset += c.chunks[i];
    }
  });
  ASSERT_TRUE(downloader_.Start(server.Url("/file"), Target(), &done_));
  for (size_t i = 0; i < c.chunks.size(); ++i) {
    gate.Open();
    // Settling also spaces the chunks out. When a chunk is only buffered the size is already
    // right, and the 300 ms give it time to arrive before the next one is sent, so that the two
    // are not read as one.
    ASSERT_TRUE(FileSettlesAt(Target(), c.sizeAfterChunk[i]))
        << "after chunk " << i + 1 << ": " << FileSize(Target());
  }
  ASSERT_TRUE(done_.WaitFor(kDeadline));
  EXPECT_EQ(testsupport::ReadFileBytes(Target()), body);
  downloader_.Stop();  // after the end: nothing left to do
  EXPECT_EQ(testsupport::ReadFileBytes(Target()), body);
  // The wait above consumed the signal of the finished transfer, so this shows that Stop did not
  // add a second one.
  EXPECT_FALSE(done_.WaitFor(0ms));
}

// In the first row the second 8000 bytes wait in the buffer and the file stays at 8000. The third
// chunk would make 16000, over 10240, so the second goes out first. The last 100 would fit, but
// the body ends there and everything is flushed to 32100.
INSTANTIATE_TEST_SUITE_P(
    Table, ChunkTest,
    testing::Values(
        ChunkCase{"Chunks8000", {8000, 8000, 8000, 8000, 100}, {8000, 8000, 16000, 24000, 32100}},
        // The buffered 8000 go out first; the 50000 wait in the grown buffer.
        ChunkCase{"LargeChunkAfterBuffered", {8000, 8000, 50000, 1000}, {8000, 8000, 16000, 67000}},
        // A first chunk larger than 10240 sets the capacity: 30000 + 15000 still fit.
        ChunkCase{"LargeFirstChunk", {50000, 30000, 15000, 1000}, {50000, 50000, 50000, 96000}}),
    [](const auto& info) { return info.param.name; });

TEST_F(FileDownloaderTest, RequestsThePathWithRangeAndTheFixedAgent) {
  RawHttpServer server([](const RawRequest&, RawConnection& connection) {
    connection.Send(RawResponse(200, "data", {"Set-Cookie: a=1; path=/"}));
  });
  std::string origin = server.Url("");
  // An address without a path has to be requested as "/", while a path keeps its query unchanged.
  for (auto [url, target] :
       {std::pair{origin, "/"}, std::pair{origin + "/d/f.exe?v=2&x", "/d/f.exe?v=2&x"}}) {
    SCOPED_TRACE(url);
    FileDownloader downloader;
    ASSERT_TRUE(downloader.Start(url, Target(), &done_));
    ASSERT_TRUE(done_.WaitFor(kDeadline));
    downloader.Stop();
    RawRequest request = server.LastRequest();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.target, target);
    // The raw text is searched because the missing space after the colon is part of the check. The
    // line ends on both sides demand a whole line, and the added one covers Range being the last
    // header.
    EXPECT_NE((request.head + "\r\n").find("\r\nRange:bytes=0-\r\n"), std::string::npos)
        << request.head;
    EXPECT_EQ(request.Header("User-Agent"),
              "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
              "Chrome/76.0.3809.132 Safari/537.36");
    // The second round would reveal a cookie kept from the first response, since that response set
    // one.
    EXPECT_FALSE(request.HasHeader("Cookie"));
    EXPECT_FALSE(request.HasHeader("Accept"));
    EXPECT_EQ(testsupport::ReadFileBytes(Target()), "data");
  }
}

// The status does not decide whether the body is stored, so the presence of a file is no proof
// that the request succeeded.
TEST_F(FileDownloaderTest, WritesTheBodyOfAnErrorResponse) {
  RawHttpServer server([](const RawRequest&, RawConnection& connection) {
    connection.Send(RawResponse(404, "<h1>not here</h1>"));
  });
  ASSERT_TRUE(downloader_.Start(server.Url("/missing"), Target(), &done_));
  ASSERT_TRUE(done_.WaitFor(kDeadline));
  EXPECT_EQ(testsupport::ReadFileBytes(Target()), "<h1>not here</h1>");
}

TEST_F(FileDownloaderTest, ReplacesAnExistingFile) {
  // The old content is longer than the new, so writing without truncation would leave 97 old bytes
  // behind. The temporary stream closes at the end of the statement, before the transfer starts.
  std::ofstream(Target()) << std::string(100, 'x');
  RawHttpServer server([](const RawRequest&, RawConnection& connection) {
    connection.Send(RawResponse(200, "new"));
  });
  ASSERT_TRUE(downloader_.Start(server.Url(), Target(), &done_));
  ASSERT_TRUE(done_.WaitFor(kDeadline));
  EXPECT_EQ(testsupport::ReadFileBytes(Target()), "new");
}

// Transfers that end by themselves without a file: the done event still comes.
TEST_F(FileDownloaderTest, FailuresSignalDoneAndMakeNoFile) {
  RawHttpServer empty(
      [](const RawRequest&, RawConnection& connection) { connection.Send(RawResponse(200, "")); });
  RawHttpServer ok([](const RawRequest&, RawConnection& connection) {
    connection.Send(RawResponse(200, "data"));
  });
  int closedPort;
  {
    // The probe takes a free port and gives it up at the end of the block, which leaves an address
    // where most likely nobody listens.
    RawHttpServer probe([](const RawRequest&, RawConnection&) {});
    closedPort = probe.Port();
  }
  struct Case {
    std::string url;
    std::string path;
  };
  for (const Case& c :
       {Case{empty.Url("/empty"), Target()}, Case{ok.Url(), dir_.File("no/such/dir/out.bin")},
        Case{"http://127.0.0.1:" + std::to_string(closedPort) + "/", Target()},
        Case{"not an address", Target()}, Case{"ftp://127.0.0.1/x", Target()}}) {
    SCOPED_TRACE(c.url + " -> " + c.path);
    FileDownloader downloader;
    // Start accepts even a malformed address or another scheme. Such errors surface only through
    // the event and the absent file.
    ASSERT_TRUE(downloader.Start(c.url, c.path, &done_));
    EXPECT_TRUE(done_.WaitFor(kDeadline));
    downloader.Stop();
    EXPECT_FALSE(std::filesystem::exists(c.path));
  }
}

TEST_F(FileDownloaderTest, ServerClosingMidBodyLeavesTheBufferedPartUnwritten) {
  RawHttpServer server([](const RawRequest&, RawConnection& connection) {
    std::string response = RawResponse(200, Pattern(30000, 1));
    // The response size minus 30000 is the length of the head, so this sends the head and 8000
    // body bytes. These are written at once. The next 4000 fit the buffer and are dropped when the
    // connection closes at 12000 of 30000.
    connection.Send(response.substr(0, response.size() - 30000 + 8000));
    connection.Pause(100ms);
    connection.Send(response.substr(response.size() - 30000 + 8000, 4000));
    connection.Pause(100ms);
    connection.Close();
  });
  ASSERT_TRUE(downloader_.Start(server.Url(), Target(), &done_));
  ASSERT_TRUE(done_.WaitFor(kDeadline));
  EXPECT_EQ(testsupport::ReadFileBytes(Target()), Pattern(30000, 1).substr(0, 8000));
}

TEST_F(FileDownloaderTest, StartRefusesEmptyArgumentsAndASecondStart) {
  EXPECT_FALSE(downloader_.Start("", Target(), &done_));
  EXPECT_FALSE(downloader_.Start("http://127.0.0.1/", "", &done_));
  downloader_.Stop();  // nothing registered: nothing happens
  // The long pause keeps the first transfer running, so the second Start meets a busy downloader.
  RawHttpServer server([](const RawRequest&, RawConnection& connection) { connection.Pause(20s); });
  ASSERT_TRUE(downloader_.Start(server.Url(), Target(), &done_));
  EXPECT_FALSE(downloader_.Start(server.Url(), Target(), &done_));
  downloader_.Stop();
}

TEST_F(FileDownloaderTest, StopEndsASlowTransferWithoutSignallingDone) {
  RawHttpServer server([](const RawRequest&, RawConnection& connection) {
    std::string response = RawResponse(200, Pattern(100000, 3));
    connection.Send(response.substr(0, response.size() - 100000 + 8000));
    connection.Pause(20s);
    connection.Send(response.substr(response.size() - 100000 + 8000));
  });
  ASSERT_TRUE(downloader_.Start(server.Url(), Target(), &done_));
  // Waiting for the first 8000 bytes makes sure that Stop hits the transfer in the middle of its
  // body.
  ASSERT_TRUE(FileSettlesAt(Target(), 8000));
  downloader_.Stop();
  EXPECT_EQ(OpenDescriptors(std::filesystem::canonical(Target())), 0);  // the worker has ended
  EXPECT_FALSE(done_.WaitFor(0ms));
  EXPECT_EQ(FileSize(Target()), 8000);
}

TEST_F(FileDownloaderTest, StopWhileWaitingForTheResponseHead) {
  RawHttpServer server([](const RawRequest&, RawConnection& connection) { connection.Pause(20s); });
  ASSERT_TRUE(downloader_.Start(server.Url(), Target(), &done_));
  auto deadline = std::chrono::steady_clock::now() + kDeadline;
  // A recorded request shows that the client has got past connecting and now waits for the head,
  // which is the phase this test wants to interrupt.
  while (server.Requests().empty() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(5ms);
  }
  downloader_.Stop();
  EXPECT_FALSE(done_.WaitFor(0ms));
  EXPECT_FALSE(std::filesystem::exists(Target()));
}

TEST_F(FileDownloaderTest, DownloadsOverHttpsOnlyWithTheTrustedCa) {
  testsupport::TestCa ca;
  ASSERT_TRUE(ca.Valid());
  testsupport::LocalServer server(ca.ServerCertFile(), ca.ServerKeyFile());
  server.Routes().Get("/update.exe", [](const httplib::Request&, httplib::Response& response) {
    response.set_content(Pattern(70000, 5), "application/octet-stream");
  });
  ASSERT_TRUE(server.Start());
  // The value is put back at the end for later tests. The refused round comes first because it
  // expects no file, and one left by the successful round would break that check.
  std::string saved = platform::ExtraCaPem();

  platform::SetExtraCaPem("");
  {
    FileDownloader downloader;
    ASSERT_TRUE(downloader.Start(server.Url("/update.exe"), Target(), &done_));
    ASSERT_TRUE(done_.WaitFor(kDeadline));
    EXPECT_FALSE(std::filesystem::exists(Target()));
  }
  platform::SetExtraCaPem(ca.CaPem());
  {
    FileDownloader downloader;
    ASSERT_TRUE(downloader.Start(server.Url("/update.exe"), Target(), &done_));
    ASSERT_TRUE(done_.WaitFor(kDeadline));
    EXPECT_EQ(testsupport::ReadFileBytes(Target()), Pattern(70000, 5));
  }
  platform::SetExtraCaPem(saved);
}

TEST(Lock, IsReentrantAndTryEnterDoesNotWait) {
  Lock lock;
  lock.Enter();
  EXPECT_TRUE(lock.TryEnter());  // the holder may take it again
  bool otherGotIt = true;
  // Another thread has to try, since the holder itself would succeed. The join comes before the
  // result is read.
  std::thread([&] { otherGotIt = lock.TryEnter(); }).join();
  EXPECT_FALSE(otherGotIt);
  lock.Leave();
  std::thread([&] { otherGotIt = lock.TryEnter(); }).join();
  EXPECT_FALSE(otherGotIt);  // one Leave per Enter: still held once
  lock.Leave();
  std::thread([&] {
    otherGotIt = lock.TryEnter();
    // Ownership belongs to the thread, so the one that got the lock also gives it back before it
    // ends.
    if (otherGotIt) lock.Leave();
  }).join();
  EXPECT_TRUE(otherGotIt);
}

TEST(Event, IsAutoReset) {
  platform::Event event;
  EXPECT_FALSE(event.WaitFor(0ms));
  event.Set();
  event.Set();  // not counted: one wait goes through
  EXPECT_TRUE(event.WaitFor(0ms));
  EXPECT_FALSE(event.WaitFor(0ms));
  // Either order works: a Set that comes before the Wait stays pending until the Wait takes it.
  std::thread setter([&] { event.Set(); });
  event.Wait();
  setter.join();
}

}  // namespace
}  // namespace weblib
