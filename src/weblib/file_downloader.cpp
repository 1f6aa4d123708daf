#include "weblib/file_downloader.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <optional>
#include <system_error>

#include "platform/codepage.h"
#include "platform/download_transfer.h"
#include "platform/event.h"

namespace weblib {
namespace {

constexpr std::string_view kAgent =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/76.0.3809.132 Safari/537.36";
constexpr std::string_view kRangeHeader = "Range:bytes=0-";
constexpr size_t kInitialCapacity = 10240;
constexpr std::chrono::milliseconds kStopWait{2000};

// The target file, written from its first byte on; closed when the object goes.
class TargetFile {
 public:
  TargetFile() = default;
  TargetFile(const TargetFile&) = delete;
  TargetFile& operator=(const TargetFile&) = delete;
  ~TargetFile() {
    if (fd_ >= 0) ::close(fd_);
  }

  bool Open(std::string_view path) {
    std::string name = platform::GbkToUtf8(path);
    fd_ = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd_ < 0) return false;
    ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
    return true;
  }

  bool Write(const char* data, size_t size) {
    while (size > 0) {
      ssize_t written = ::write(fd_, data, size);
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) return false;
      data += written;
      size -= static_cast<size_t>(written);
    }
    return true;
  }

 private:
  int fd_ = -1;
};

}  // namespace

struct FileDownloader::Shared {
  std::string url;
  std::string path;
  platform::Event* doneEvent = nullptr;
  platform::TransferAlert stopAlert;  // queued by Stop
  std::mutex signalMutex;             // a stopped worker never sets the done event
  platform::Event ended;              // the worker has left; Stop waits for this
};

namespace {

// Fetches the body into the file. Returns at the first failure, or when Stop's alert came.
void Download(FileDownloader::Shared& shared) {
  using platform::GbkToUtf16;
  const std::optional<platform::CrackedUrl> url = platform::CrackUrl(GbkToUtf16(shared.url));
  if (!url) return;
  platform::DownloadTransfer transfer(GbkToUtf16(kAgent), shared.stopAlert);
  if (!transfer.SessionOpened()) return;
  if (!transfer.Connect(url->host, url->port)) return;
  if (!transfer.OpenRequest(u"GET", url->path + url->extra, u"HTTP/1.1",
                            url->scheme == platform::kUrlSchemeHttps)) {
    return;
  }
  if (!transfer.DisableCookies()) return;
  if (!transfer.SendRequest(GbkToUtf16(kRangeHeader)) || !transfer.ReceiveResponse()) return;

  std::optional<size_t> first = transfer.QueryDataAvailable();
  if (!first || *first == 0) return;  // an empty body makes no file
  size_t capacity = std::max(kInitialCapacity, *first);
  auto buffer = std::make_unique_for_overwrite<char[]>(capacity);
  size_t filled = 0;
  TargetFile file;
  if (!file.Open(shared.path)) return;
  if (!transfer.ReadData(buffer.get(), *first)) return;
  if (!file.Write(buffer.get(), *first)) return;

  // Later chunks collect in the buffer, which is written whenever the next chunk would overflow
  // it. A failed transfer leaves what the buffer holds unwritten.
  while (true) {
    std::optional<size_t> count = transfer.QueryDataAvailable();
    if (shared.stopAlert.Queued() || !count) return;
    if (*count == 0) {
      file.Write(buffer.get(), filled);
      return;
    }
    if (filled + *count > capacity) {
      if (!file.Write(buffer.get(), filled)) return;
      filled = 0;
      if (*count > capacity) {
        capacity = *count;
        buffer = std::make_unique_for_overwrite<char[]>(capacity);
      }
    }
    if (!transfer.ReadData(buffer.get() + filled, *count)) return;
    filled += *count;
  }
}

void RunWorker(FileDownloader::Shared& shared) {
  Download(shared);
  {
    std::lock_guard lock(shared.signalMutex);
    if (shared.doneEvent && !shared.stopAlert.Queued()) shared.doneEvent->Set();
  }
  shared.ended.Set();
}

}  // namespace

FileDownloader::~FileDownloader() {
  Stop();
}

bool FileDownloader::Start(std::string_view url, std::string_view path,
                           platform::Event* doneEvent) {
  if (url.empty() || path.empty() || worker_.joinable()) return false;
  shared_ = std::make_shared<Shared>();
  shared_->url = url;
  shared_->path = path;
  shared_->doneEvent = doneEvent;
  try {
    // The worker holds the shared state itself, so one left running by Stop stays valid.
    worker_ = std::thread([shared = shared_] { RunWorker(*shared); });
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

void FileDownloader::Stop() {
  if (!worker_.joinable()) return;
  {
    std::lock_guard lock(shared_->signalMutex);
    shared_->stopAlert.Queue();
  }
  if (shared_->ended.WaitFor(kStopWait)) {
    worker_.join();
  } else {
    worker_.detach();
  }
}

}  // namespace weblib
