#pragma once

// Local servers for network tests: an httplib server on a free port of 127.0.0.1, a scripted
// raw HTTP server that records requests byte for byte and can misbehave on purpose, and a test
// certificate authority with a server certificate for 127.0.0.1 and localhost.

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace testsupport {

// A directory under the system temp directory, removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& Path() const { return path_; }
  std::string File(std::string_view name) const { return path_ + "/" + std::string(name); }

 private:
  std::string path_;
};

// An httplib server on 127.0.0.1. Set up routes on Routes(), then Start(); the destructor stops
// it. With a certificate and key it speaks HTTPS.
class LocalServer {
 public:
  LocalServer();
  LocalServer(const std::string& certFile, const std::string& keyFile);
  ~LocalServer();
  LocalServer(const LocalServer&) = delete;
  LocalServer& operator=(const LocalServer&) = delete;

  httplib::Server& Routes() { return *server_; }
  // Binds a free port and serves on a thread of its own; false when that fails.
  bool Start();
  int Port() const { return port_; }
  // "http://127.0.0.1:<port>" + path (https for a TLS server).
  std::string Url(std::string_view path = "/") const;

 private:
  std::unique_ptr<httplib::Server> server_;
  bool secure_ = false;
  int port_ = 0;
  std::thread thread_;
};

// One request as a raw server read it.
struct RawRequest {
  std::string head;  // request line and header lines as received, without the blank line
  std::string method;
  std::string target;
  std::vector<std::pair<std::string, std::string>> headers;  // in order, names as sent
  std::string body;
  // Value of the first header with this name (ASCII case ignored); empty when missing.
  std::string Header(std::string_view name) const;
  bool HasHeader(std::string_view name) const;
};

// The server's side of one connection, handed to a raw handler.
class RawConnection {
 public:
  RawConnection(int socket, const std::atomic<bool>& stopping)
      : socket_(socket), stopping_(stopping) {}
  // Writes all bytes; false when the peer is gone.
  bool Send(std::string_view bytes);
  // Waits up to duration, returning early when the server stops.
  void Pause(std::chrono::milliseconds duration);
  // Ends the connection after this response.
  void Close() { closed_ = true; }
  bool Closed() const { return closed_; }

 private:
  int socket_;
  const std::atomic<bool>& stopping_;
  bool closed_ = false;
};

// Writes a complete response with Content-Length.
std::string RawResponse(int status, std::string_view body,
                        const std::vector<std::string>& headerLines = {});

// A scripted HTTP/1.1 server on 127.0.0.1: for each request read from a connection (head and a
// Content-Length body) it records the request and calls the handler, which writes whatever it
// likes. Connections are served one at a time.
class RawHttpServer {
 public:
  using Handler = std::function<void(const RawRequest&, RawConnection&)>;
  explicit RawHttpServer(Handler handler);
  ~RawHttpServer();
  RawHttpServer(const RawHttpServer&) = delete;
  RawHttpServer& operator=(const RawHttpServer&) = delete;

  int Port() const { return port_; }
  std::string Url(std::string_view path = "/") const;
  std::vector<RawRequest> Requests() const;
  // The last request received; an empty request when there was none.
  RawRequest LastRequest() const;

 private:
  void Serve();
  void ServeConnection(int socket);

  Handler handler_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  std::vector<RawRequest> requests_;
  std::thread thread_;
};

// A certificate authority made for one test run, and a server certificate it signed for
// 127.0.0.1 and localhost; PEM files in a temp dir.
class TestCa {
 public:
  TestCa();
  bool Valid() const { return valid_; }
  const std::string& CaFile() const { return caFile_; }
  // The CA certificate's PEM text, as the programs hold their built-in ones.
  std::string CaPem() const;
  const std::string& ServerCertFile() const { return certFile_; }
  const std::string& ServerKeyFile() const { return keyFile_; }

 private:
  TempDir dir_;
  std::string caFile_;
  std::string certFile_;
  std::string keyFile_;
  bool valid_ = false;
};

}  // namespace testsupport
