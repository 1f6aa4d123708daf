#pragma once

// A slow network between two local programs: a TCP proxy on 127.0.0.1 that forwards each
// connection to one target and delays and throttles its bytes on the way, in both directions.
// It never looks into the bytes, so TLS passes through unchanged.

#include <netinet/in.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

namespace testsupport {

struct LinkShape {
  std::chrono::milliseconds rtt{0};     // each chunk goes on rtt/2 after it arrived
  std::chrono::milliseconds jitter{0};  // plus 0..jitter, uniformly, never overtaking
  int rateKbit = 0;                     // per direction of each connection; 0: no cap
};

class SlowLink {
 public:
  SlowLink(sockaddr_in target, LinkShape shape);
  ~SlowLink();
  SlowLink(const SlowLink&) = delete;
  SlowLink& operator=(const SlowLink&) = delete;

  // Listens on 127.0.0.1:port (0: any free port); the bound port, or -1.
  int Listen(int port);
  // Forwards every connection until Stop(), then ends the open ones and returns once their
  // threads have finished.
  void Run();
  // Thread-safe; Run() returns soon after.
  void Stop();

  class Connection;

 private:
  void Serve(int client);

  const sockaddr_in target_;
  const LinkShape shape_;
  int listener_ = -1;
  int wakeUp_ = -1;  // an eventfd that Stop() signals to the accept loop
  std::mutex mutex_;
  std::condition_variable ended_;
  std::vector<std::weak_ptr<Connection>> connections_;  // under mutex_
  int running_ = 0;                                     // connections not yet ended, under mutex_
};

}  // namespace testsupport
