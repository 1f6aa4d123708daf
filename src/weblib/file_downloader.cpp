#include "weblib/file_downloader.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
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
  std::mutex errorMutex;
  platform::TransferError error;  // the worker's, once it has ended
};

namespace {

// What a transfer that gave up says about itself; a step that failed before it ran names none.
platform::TransferError TransferFailed(const platform::DownloadTransfer& transfer) {
  if (transfer.Error().kind != platform::TransferFailure::kNone) return transfer.Error();
  return {platform::TransferFailure::kNetwork, "the request could not be sent"};
}

platform::TransferError TargetFailed() {
  return {platform::TransferFailure::kTargetNotWritten, std::strerror(errno)};
}

// Fetches the body into the file. Returns at the first failure, with its cause, or when Stop's
// alert came.
platform::TransferError Download(FileDownloader::Shared& shared) {
  using platform::GbkToUtf16;
  const platform::TransferError stopped{platform::TransferFailure::kNetwork, "stopped"};
  const std::optional<platform::CrackedUrl> url = platform::CrackUrl(GbkToUtf16(shared.url));
  if (!url) return {platform::TransferFailure::kNetwork, "not an http or https address"};
  platform::DownloadTransfer transfer(GbkToUtf16(kAgent), shared.stopAlert);
  if (!transfer.SessionOpened() || !transfer.Connect(url->host, url->port) ||
      !transfer.OpenRequest(u"GET", url->path + url->extra, u"HTTP/1.1",
                            url->scheme == platform::kUrlSchemeHttps) ||
      !transfer.DisableCookies() || !transfer.SendRequest(GbkToUtf16(kRangeHeader)) ||
      !transfer.ReceiveResponse()) {
    return TransferFailed(transfer);
  }

  std::optional<size_t> first = transfer.QueryDataAvailable();
  if (!first) return TransferFailed(transfer);
  if (*first == 0) return {};  // an empty body makes no file
  size_t capacity = std::max(kInitialCapacity, *first);
  auto buffer = std::make_unique_for_overwrite<char[]>(capacity);
  size_t filled = 0;
  TargetFile file;
  if (!file.Open(shared.path)) return TargetFailed();
  if (!transfer.ReadData(buffer.get(), *first)) return TransferFailed(transfer);
  if (!file.Write(buffer.get(), *first)) return TargetFailed();

  // Later chunks collect in the buffer, which is written whenever the next chunk would overflow
  // it. A failed transfer leaves what the buffer holds unwritten.
  while (true) {
    std::optional<size_t> count = transfer.QueryDataAvailable();
    if (shared.stopAlert.Queued()) return stopped;
    if (!count) return TransferFailed(transfer);
    if (*count == 0) {
      if (!file.Write(buffer.get(), filled)) return TargetFailed();
      return {};
    }
    if (filled + *count > capacity) {
      if (!file.Write(buffer.get(), filled)) return TargetFailed();
      filled = 0;
      if (*count > capacity) {
        capacity = *count;
        buffer = std::make_unique_for_overwrite<char[]>(capacity);
      }
    }
    if (!transfer.ReadData(buffer.get() + filled, *count)) return TransferFailed(transfer);
    filled += *count;
  }
}

void RunWorker(FileDownloader::Shared& shared) {
  platform::TransferError error = Download(shared);
  {
    std::lock_guard lock(shared.errorMutex);
    shared.error = std::move(error);
  }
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

platform::TransferError FileDownloader::Error() const {
  if (!shared_) return {};
  std::lock_guard lock(shared_->errorMutex);
  return shared_->error;
}

}  // namespace weblib
