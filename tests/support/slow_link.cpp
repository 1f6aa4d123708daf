#include "slow_link.h"

#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <functional>
#include <random>
#include <string>
#include <thread>

namespace testsupport {
namespace {

using Clock = std::chrono::steady_clock;

// Bytes a direction holds on its way before it stops reading, as a router's buffer would.
constexpr size_t kQueueLimit = 1 << 20;
constexpr size_t kLargestChunk = 1 << 16;

bool SendAll(int socket, const std::string& bytes) {
  for (size_t sent = 0; sent < bytes.size();) {
    const ssize_t now = send(socket, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (now < 0 && errno == EINTR) continue;
    if (now <= 0) return false;
    sent += static_cast<size_t>(now);
  }
  return true;
}

// At a capped rate a chunk is read only as large as the link sends in about 20 ms, so that the
// bytes flow evenly instead of in bursts.
size_t ChunkLimit(int rateKbit) {
  if (rateKbit <= 0) return kLargestChunk;
  return std::clamp<size_t>(static_cast<size_t>(rateKbit) * 1000 / 8 / 50, 512, kLargestChunk);
}

}  // namespace

// One direction of a connection: its reader takes the bytes from `from` as they arrive and
// stamps each chunk with the time it is due at the other end; its writer hands them to `to` then.
// An empty chunk stands for the sender's end of stream.
class Pipe {
 public:
  Pipe(int from, int to, const LinkShape& shape, std::function<void()> onFailure)
      : from_(from), to_(to), shape_(shape), onFailure_(std::move(onFailure)) {}

  // Until the sender ends its stream, the connection fails or is aborted.
  void Read() {
    std::string buffer(ChunkLimit(shape_.rateKbit), '\0');
    for (;;) {
      const ssize_t got = recv(from_, buffer.data(), buffer.size(), 0);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) {
        onFailure_();
        return;
      }
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [this] { return aborted_ || queued_ < kQueueLimit; });
      if (aborted_) return;
      queue_.push_back({DueTime(static_cast<size_t>(got)), buffer.substr(0, got)});
      queued_ += static_cast<size_t>(got);
      changed_.notify_all();
      if (got == 0) return;
    }
  }

  // Until the end of stream has been passed on, the connection fails or is aborted.
  void Write() {
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait(lock, [this] { return aborted_ || !queue_.empty(); });
      if (aborted_ || changed_.wait_until(lock, queue_.front().due, [this] { return aborted_; }))
        return;
      const std::string bytes = std::move(queue_.front().bytes);
      queue_.pop_front();
      queued_ -= bytes.size();
      changed_.notify_all();
      lock.unlock();
      if (bytes.empty()) {
        shutdown(to_, SHUT_WR);
        return;
      }
      if (!SendAll(to_, bytes)) {
        onFailure_();
        return;
      }
      lock.lock();
    }
  }

  void Abort() {
    std::lock_guard lock(mutex_);
    aborted_ = true;
    changed_.notify_all();
  }

 private:
  struct Chunk {
    Clock::time_point due;
    std::string bytes;
  };

  // Under mutex_.
  Clock::time_point DueTime(size_t bytes) {
    const auto now = Clock::now();
    // At a capped rate a chunk has left the link only once the one before it has.
    sentAt_ = shape_.rateKbit > 0 ? std::max(now, sentAt_) +
                                        std::chrono::microseconds(bytes * 8000 / shape_.rateKbit)
                                  : now;
    const long long jitter = std::chrono::microseconds(shape_.jitter).count();
    const auto delay =
        std::chrono::microseconds(shape_.rtt) / 2 +
        std::chrono::microseconds(std::uniform_int_distribution<long long>(0, jitter)(random_));
    // The queue keeps the order: a chunk due before the one ahead of it leaves right after it.
    return sentAt_ + delay;
  }

  const int from_;
  const int to_;
  const LinkShape shape_;
  const std::function<void()> onFailure_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Chunk> queue_;
  size_t queued_ = 0;
  bool aborted_ = false;
  Clock::time_point sentAt_;
  std::minstd_rand random_{std::random_device{}()};
};

// Both directions between a client and its upstream socket. Each of the four threads holds the
// connection; the last one to end closes the sockets.
class SlowLink::Connection {
 public:
  Connection(int client, int upstream, const LinkShape& shape, SlowLink& link)
      : client_(client),
        upstream_(upstream),
        link_(link),
        up_(client, upstream, shape, [this] { Abort(); }),
        down_(upstream, client, shape, [this] { Abort(); }) {}

  ~Connection() {
    close(client_);
    close(upstream_);
    std::lock_guard lock(link_.mutex_);
    --link_.running_;
    // While the lock is held, so that the link cannot end before this call has.
    link_.ended_.notify_all();
  }

  static void Start(const std::shared_ptr<Connection>& connection) {
    for (Pipe* pipe : {&connection->up_, &connection->down_}) {
      std::thread([connection, pipe] { pipe->Read(); }).detach();
      std::thread([connection, pipe] { pipe->Write(); }).detach();
    }
  }

  // A side failed or the link stops: both sockets end at once, queued bytes are dropped.
  void Abort() {
    shutdown(client_, SHUT_RDWR);
    shutdown(upstream_, SHUT_RDWR);
    up_.Abort();
    down_.Abort();
  }

 private:
  const int client_;
  const int upstream_;
  SlowLink& link_;
  Pipe up_;
  Pipe down_;
};

SlowLink::SlowLink(sockaddr_in target, LinkShape shape) : target_(target), shape_(shape) {}

SlowLink::~SlowLink() {
  if (listener_ >= 0) close(listener_);
  if (wakeUp_ >= 0) close(wakeUp_);
}

int SlowLink::Listen(int port) {
  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  wakeUp_ = eventfd(0, EFD_CLOEXEC);
  if (listener_ < 0 || wakeUp_ < 0) return -1;
  const int one = 1;
  setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener_, SOMAXCONN) != 0 ||
      getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    return -1;
  return ntohs(address.sin_port);
}

void SlowLink::Run() {
  // Until Stop() signals the eventfd (or polling fails).
  for (;;) {
    pollfd watched[] = {{listener_, POLLIN, 0}, {wakeUp_, POLLIN, 0}};
    if (poll(watched, 2, -1) < 0 && errno != EINTR) break;
    if (watched[1].revents != 0) break;
    if ((watched[0].revents & POLLIN) == 0) continue;
    const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client >= 0) Serve(client);
  }
  std::vector<std::shared_ptr<Connection>> open;
  {
    std::lock_guard lock(mutex_);
    for (const auto& connection : connections_) {
      if (auto alive = connection.lock()) open.push_back(std::move(alive));
    }
  }
  for (const auto& connection : open) connection->Abort();
  open.clear();
  std::unique_lock lock(mutex_);
  ended_.wait(lock, [this] { return running_ == 0; });
}

void SlowLink::Stop() {
  const uint64_t one = 1;
  // Fails only when the counter is full, and then the loop is woken already.
  [[maybe_unused]] const ssize_t written = write(wakeUp_, &one, sizeof one);
}

void SlowLink::Serve(int client) {
  const int upstream = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (upstream < 0 ||
      connect(upstream, reinterpret_cast<const sockaddr*>(&target_), sizeof target_) != 0) {
    // As a proxy does when its target is down: the client's connection just ends.
    if (upstream >= 0) close(upstream);
    close(client);
    return;
  }
  // The link decides when bytes go; the kernel must not hold small ones back on its own.
  const int one = 1;
  for (int socket : {client, upstream})
    setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  auto connection = std::make_shared<Connection>(client, upstream, shape_, *this);
  {
    std::lock_guard lock(mutex_);
    std::erase_if(connections_, [](const auto& known) { return known.expired(); });
    connections_.push_back(connection);
    ++running_;
  }
  Connection::Start(connection);
}

}  // namespace testsupport
