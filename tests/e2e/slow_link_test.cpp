// The slow network emulator as the end-to-end runs start it: a round trip costs at least its
// round-trip time, a transfer keeps to its bandwidth, bytes arrive whole and in order over many
// connections at once, TLS passes unchanged (the demo site's too), a close on one side closes the
// other, and SIGTERM ends it cleanly. Times are checked loosely: lower bounds, or upper bounds
// with wide margins.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "e2e_support.h"
#include "local_server.h"

namespace autostudy::e2e {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

// A TCP server on a free port of 127.0.0.1 that hands each connection to handler on a thread of
// its own; the handler owns the socket and closes it.
class TcpServer {
 public:
  explicit TcpServer(std::function<void(int)> handler) : handler_(std::move(handler)) {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(listener_, SOMAXCONN);
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    // Until the listener is shut down.
    acceptor_ = std::thread([this] {
      for (int client; (client = accept(listener_, nullptr, nullptr)) >= 0;) {
        std::lock_guard lock(mutex_);
        handlers_.emplace_back(handler_, client);
      }
    });
  }
  ~TcpServer() {
    shutdown(listener_, SHUT_RDWR);
    acceptor_.join();
    close(listener_);
    for (std::thread& handler : handlers_) handler.join();
  }
  int Port() const { return port_; }

 private:
  std::function<void(int)> handler_;
  int listener_ = -1;
  int port_ = 0;
  std::thread acceptor_;
  std::mutex mutex_;
  std::vector<std::thread> handlers_;
};

bool SendAll(int socket, const std::string& bytes) {
  for (size_t sent = 0; sent < bytes.size();) {
    const ssize_t now = send(socket, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (now <= 0) return false;
    sent += static_cast<size_t>(now);
  }
  return true;
}

// Reads until the peer closes, at most limit bytes, giving up after 20 s without a byte.
std::string ReadUntilClosed(int socket, size_t limit = 1 << 24) {
  std::string bytes;
  char buffer[16384];
  while (bytes.size() < limit) {
    pollfd waitFor{socket, POLLIN, 0};
    if (poll(&waitFor, 1, 20000) <= 0) break;
    const ssize_t got = recv(socket, buffer, std::min(sizeof buffer, limit - bytes.size()), 0);
    if (got <= 0) break;
    bytes.append(buffer, static_cast<size_t>(got));
  }
  return bytes;
}

int Connect(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

void Echo(int socket) {
  char buffer[16384];
  for (ssize_t got; (got = recv(socket, buffer, sizeof buffer, 0)) > 0;) {
    if (!SendAll(socket, std::string(buffer, static_cast<size_t>(got)))) break;
  }
  close(socket);
}

// Bytes that tell their own place: a wrong, lost or swapped piece shows.
std::string Pattern(size_t size, int seed) {
  std::string bytes(size, '\0');
  uint32_t state = static_cast<uint32_t>(seed) * 2654435761u + 1;
  for (char& byte : bytes) {
    state = state * 1103515245u + 12345u;
    byte = static_cast<char>(state >> 24);
  }
  return bytes;
}

class SlowLinkTest : public ::testing::Test {
 protected:
  TempDirectory work_;
};

TEST_F(SlowLinkTest, RoundTripTakesAtLeastTheRoundTripTime) {
  TcpServer echo(Echo);
  SlowLinkProcess link(work_.Path(), echo.Port(), {"--rtt", "300", "--jitter", "20"});
  ASSERT_TRUE(link.Ready()) << link.Output();
  const int client = Connect(link.Port());
  ASSERT_GE(client, 0);
  for (int round = 0; round < 3; ++round) {
    const auto before = steady_clock::now();
    ASSERT_TRUE(SendAll(client, "ping"));
    EXPECT_EQ(ReadUntilClosed(client, 4), "ping");
    EXPECT_GE(steady_clock::now() - before, milliseconds(300)) << round;
  }
  close(client);
  EXPECT_EQ(link.Stop(), 0);
}

TEST_F(SlowLinkTest, BytesArriveWholeAndInOrderOverManyConnectionsAtOnce) {
  TcpServer echo(Echo);
  SlowLinkProcess link(work_.Path(), echo.Port(), {"--rtt", "20", "--jitter", "40"});
  ASSERT_TRUE(link.Ready()) << link.Output();
  constexpr int kConnections = 12;
  constexpr size_t kBytes = 256 * 1024;
  std::vector<std::string> received(kConnections);
  std::vector<std::thread> clients;
  for (int i = 0; i < kConnections; ++i) {
    clients.emplace_back([&, i] {
      const int client = Connect(link.Port());
      const std::string sent = Pattern(kBytes, i);
      // Pieces of uneven sizes, so that chunks of every size meet the jitter.
      for (size_t at = 0, piece = 1; at < sent.size(); at += piece, piece = piece * 7 % 9973 + 1)
        SendAll(client, sent.substr(at, piece));
      shutdown(client, SHUT_WR);
      received[i] = ReadUntilClosed(client);
      close(client);
    });
  }
  for (std::thread& client : clients) client.join();
  for (int i = 0; i < kConnections; ++i) {
    EXPECT_EQ(received[i].size(), kBytes) << i;
    EXPECT_TRUE(received[i] == Pattern(kBytes, i)) << i;
  }
}

TEST_F(SlowLinkTest, TransferKeepsToTheBandwidthCap) {
  constexpr size_t kBytes = 150 * 1000;  // 1.5 s at 800 kbit/s
  const std::string sent = Pattern(kBytes, 7);
  TcpServer source([&sent](int socket) {
    SendAll(socket, sent);
    close(socket);
  });
  SlowLinkProcess link(work_.Path(), source.Port(), {"--rate", "800"});
  ASSERT_TRUE(link.Ready()) << link.Output();
  const auto before = steady_clock::now();
  const int client = Connect(link.Port());
  const std::string got = ReadUntilClosed(client);
  const auto took = steady_clock::now() - before;
  close(client);
  EXPECT_TRUE(got == sent) << got.size();
  EXPECT_GE(took, milliseconds(1200));
  EXPECT_LE(took, milliseconds(10000));
}

TEST_F(SlowLinkTest, ClosingOneSideClosesTheOther) {
  // The upstream says goodbye and closes at once.
  TcpServer closing([](int socket) {
    SendAll(socket, "bye");
    close(socket);
  });
  SlowLinkProcess toClosing(work_.Path(), closing.Port(), {"--rtt", "100"});
  ASSERT_TRUE(toClosing.Ready()) << toClosing.Output();
  const int client = Connect(toClosing.Port());
  EXPECT_EQ(ReadUntilClosed(client), "bye") << "the end of stream follows the bytes";
  close(client);

  // The client closes: the upstream's read ends (it would wait 20 s for more otherwise).
  std::string upstreamRead;
  std::atomic<bool> upstreamDone{false};
  TcpServer reading([&](int socket) {
    upstreamRead = ReadUntilClosed(socket);
    upstreamDone = true;
    close(socket);
  });
  SlowLinkProcess toReading(work_.Path(), reading.Port(), {"--rtt", "100"});
  ASSERT_TRUE(toReading.Ready()) << toReading.Output();
  const int leaving = Connect(toReading.Port());
  SendAll(leaving, "hello");
  close(leaving);
  ASSERT_TRUE(WaitUntil(milliseconds(10000), [&] { return upstreamDone.load(); }));
  EXPECT_EQ(upstreamRead, "hello");
}

TEST_F(SlowLinkTest, CarriesTlsUnchanged) {
  testsupport::TestCa ca;
  ASSERT_TRUE(ca.Valid());
  testsupport::LocalServer server(ca.ServerCertFile(), ca.ServerKeyFile());
  server.Routes().Get("/hello", [](const httplib::Request&, httplib::Response& response) {
    response.set_content(Pattern(100000, 3), "application/octet-stream");
  });
  ASSERT_TRUE(server.Start());
  SlowLinkProcess link(work_.Path(), server.Port(), {"--rtt", "60", "--jitter", "30"});
  ASSERT_TRUE(link.Ready()) << link.Output();
  httplib::Client client("https://127.0.0.1:" + std::to_string(link.Port()));
  client.set_ca_cert_path(ca.CaFile().c_str());
  client.enable_server_certificate_verification(true);
  for (int request = 0; request < 3; ++request) {
    auto answer = client.Get("/hello");
    ASSERT_TRUE(answer) << httplib::to_string(answer.error());
    EXPECT_EQ(answer->status, 200);
    EXPECT_TRUE(answer->body == Pattern(100000, 3));
  }
}

// The demo site as the end-to-end runs may meet it: over HTTPS at its own sign-in address, behind
// the slow link; the support reads the scheme from the ready line and the summary over HTTPS.
TEST_F(SlowLinkTest, CarriesTheDemoSiteOverHttpsAndItsSummaryIsRead) {
  ASSERT_FALSE(TestCertificates().empty());
  DemoServerProcess server(
      work_.Path(), TestCertificates(),
      {"--site-port", "0", "--update-port", "0", "--https", "--sign-in-path", "/passport/signin"});
  ASSERT_TRUE(server.Ready()) << server.Output();
  EXPECT_EQ(server.SiteAddress(), "https://127.0.0.1:" + std::to_string(server.SitePort()) + "/");
  SlowLinkProcess link(work_.Path(), server.SitePort(), {"--rtt", "100", "--rate", "4000"});
  ASSERT_TRUE(link.Ready()) << link.Output();

  httplib::Client site("https://127.0.0.1:" + std::to_string(link.Port()));
  site.set_ca_cert_path((TestCertificates() / "ca.pem").c_str());
  site.enable_server_certificate_verification(true);
  auto signIn =
      site.Get(SignInAddress("/", "erin", "usercenter%2Findex", "/passport/signin").c_str());
  ASSERT_TRUE(signIn) << httplib::to_string(signIn.error());
  EXPECT_EQ(signIn->status, 302);
  const std::string cookie = signIn->get_header_value("Set-Cookie");
  site.set_default_headers({{"Cookie", cookie.substr(0, cookie.find(';'))}});
  auto page = site.Get("/videoPlayer?uId=10001&tId=2024&pId=301&cId=4101");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);

  const CourseSummary course = FindCourse(server.Summary(), "erin", 4101);
  ASSERT_TRUE(course.found);
  EXPECT_EQ(course.videoPageLoads, 1);
  EXPECT_EQ(course.practicePageLoads, 0);
}

TEST_F(SlowLinkTest, EndsCleanlyOnSigtermWithConnectionsOpen) {
  TcpServer echo(Echo);
  SlowLinkProcess link(work_.Path(), echo.Port(), {"--rtt", "50"});
  ASSERT_TRUE(link.Ready()) << link.Output();
  const int idle = Connect(link.Port());
  ASSERT_TRUE(SendAll(idle, "x"));
  EXPECT_EQ(ReadUntilClosed(idle, 1), "x");
  EXPECT_EQ(link.Stop(), 0) << link.Output();
  EXPECT_EQ(ReadUntilClosed(idle), "") << "its connections end with it";
  close(idle);

  SlowLinkProcess wrong(work_.Path(), 1, {"--rtt", "fast"});
  EXPECT_FALSE(wrong.Ready());
  EXPECT_EQ(wrong.Stop(), 2);
}

}  // namespace
}  // namespace autostudy::e2e
