/*
 * Runs two kinds of server for tests, one wrapping httplib and one written on plain sockets. Both
 * bind a loopback port that the system picks, then serve from a thread of their own that the
 * destructor stops and joins. In the raw server that thread takes a connection, gathers bytes into
 * a buffer, cuts requests out of it, records them and calls the handler. Tests read the records
 * from other threads, so a mutex guards the list, and an atomic flag ends the waits.
 */
#include "local_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "server/certificates.h"

#include <strings.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace testsupport {
namespace {

constexpr int kPollMs = 50;
constexpr size_t kMaxHeadBytes = 8 * 1024 * 1024;

std::string TrimBlanks(std::string_view text) {
  size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  // With two blanks before "ab" and one after, first is 2 and the last non-blank is at 3, so 2
  // characters are kept.
  return std::string(text.substr(first, text.find_last_not_of(" \t") - first + 1));
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// Parses "METHOD target HTTP/1.1" and the header lines of a request head (without its blank line).
RawRequest ParseHead(std::string_view head) {
  RawRequest request;
  request.head = head;
  size_t lineEnd = head.find("\r\n");
  std::string_view requestLine = head.substr(0, lineEnd);
  size_t space1 = requestLine.find(' ');
  size_t space2 = requestLine.find(' ', space1 + 1);
  request.method = std::string(requestLine.substr(0, space1));
  if (space1 != std::string_view::npos) {
    // For "GET /x HTTP/1.1" the spaces are at 3 and 6, so two characters from 4 are taken. Without
    // a second space the count is huge and substr stops at the line's end.
    request.target = std::string(requestLine.substr(space1 + 1, space2 - space1 - 1));
  }
  while (lineEnd != std::string_view::npos) {
    size_t start = lineEnd + 2;
    lineEnd = head.find("\r\n", start);
    std::string_view line = head.substr(start, lineEnd - start);
    size_t colon = line.find(':');
    // lineEnd has already moved on, so skipping a line without a colon cannot loop for ever.
    if (colon == std::string_view::npos) continue;
    request.headers.emplace_back(std::string(line.substr(0, colon)),
                                 TrimBlanks(line.substr(colon + 1)));
  }
  return request;
}

// Reads more bytes into buffer; false when the peer closed or the server stops.
bool ReadMore(int socket, std::string& buffer, const std::atomic<bool>& stopping) {
  while (!stopping) {
    pollfd poller{socket, POLLIN, 0};
    // The bounded wait lets the loop look at stopping again about every 50 ms while the peer sends
    // nothing.
    int ready = ::poll(&poller, 1, kPollMs);
    if (ready < 0) return false;
    if (ready == 0) continue;
    char chunk[65536];
    ssize_t received = ::recv(socket, chunk, sizeof chunk, 0);
    if (received <= 0) return false;
    buffer.append(chunk, static_cast<size_t>(received));
    return true;
  }
  return false;
}

}  // namespace

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "autostudy-XXXXXX").string();
  if (::mkdtemp(pattern.data())) path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

LocalServer::LocalServer() : server_(std::make_unique<httplib::Server>()) {}

LocalServer::LocalServer(const std::string& certFile, const std::string& keyFile)
    : server_(std::make_unique<httplib::SSLServer>(certFile.c_str(), keyFile.c_str())),
      secure_(true) {}

LocalServer::~LocalServer() {
  if (thread_.joinable()) {
    server_->stop();
    thread_.join();
  }
}

bool LocalServer::Start() {
  if (!server_->is_valid()) return false;
  server_->set_keep_alive_timeout(1);
  // Binding happens before the thread starts, so port_ is set by then and Url() needs no lock once
  // Start() has returned.
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) return false;
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  // A stop() that comes before the listening loop runs is lost, and the join in the destructor
  // would then wait for ever: a short test can end that early.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!server_->is_running()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

std::string LocalServer::Url(std::string_view path) const {
  return std::string(secure_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) +
         std::string(path);
}

std::string RawRequest::Header(std::string_view name) const {
  for (const auto& [headerName, value] : headers) {
    if (EqualsIgnoringCase(headerName, name)) return value;
  }
  return {};
}

bool RawRequest::HasHeader(std::string_view name) const {
  for (const auto& header : headers) {
    if (EqualsIgnoringCase(header.first, name)) return true;
  }
  return false;
}

bool RawConnection::Send(std::string_view bytes) {
  while (!bytes.empty()) {
    // The kernel may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a write to a
    // closed peer into an error instead of a SIGPIPE, which by default would end the test process.
    ssize_t sent = ::send(socket_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(sent));
  }
  return true;
}

void RawConnection::Pause(std::chrono::milliseconds duration) {
  auto end = std::chrono::steady_clock::now() + duration;
  while (!stopping_ && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

std::string RawResponse(int status, std::string_view body,
                        const std::vector<std::string>& headerLines) {
  std::string response = "HTTP/1.1 " + std::to_string(status) + " Status\r\n";
  for (const std::string& line : headerLines) response += line + "\r\n";
  response += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  response += body;
  return response;
}

RawHttpServer::RawHttpServer(Handler handler) : handler_(std::move(handler)) {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // The address asks for port 0, so the kernel picks a free one and getsockname reads it back. On
  // failure port_ stays 0 and no thread starts.
  if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      ::listen(listener_, 16) != 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    return;
  }
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { Serve(); });
}

RawHttpServer::~RawHttpServer() {
  stopping_ = true;
  if (thread_.joinable()) thread_.join();
  // Serve() polls this descriptor, so it is closed only after the join.
  if (listener_ >= 0) ::close(listener_);
}

std::string RawHttpServer::Url(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

std::vector<RawRequest> RawHttpServer::Requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

RawRequest RawHttpServer::LastRequest() const {
  std::lock_guard lock(mutex_);
  return requests_.empty() ? RawRequest{} : requests_.back();
}

void RawHttpServer::Serve() {
  while (!stopping_) {
    pollfd poller{listener_, POLLIN, 0};
    if (::poll(&poller, 1, kPollMs) <= 0) continue;
    int socket = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (socket < 0) continue;
    // Room for a whole scripted piece, so that one Send leaves as one burst.
    int sendBuffer = 1 << 20;
    ::setsockopt(socket, SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer);
    ServeConnection(socket);
    ::close(socket);
  }
}

void RawHttpServer::ServeConnection(int socket) {
  std::string buffer;
  while (!stopping_) {
    size_t headEnd;
    while ((headEnd = buffer.find("\r\n\r\n")) == std::string::npos) {
      // The size limit is looked at only while no blank line has been found, so it bounds the head
      // and not the body.
      if (buffer.size() > kMaxHeadBytes || !ReadMore(socket, buffer, stopping_)) return;
    }
    RawRequest request = ParseHead(std::string_view(buffer).substr(0, headEnd));
    // A missing length gives 0, and the request then has no body.
    size_t bodyLength = std::strtoul(request.Header("Content-Length").c_str(), nullptr, 10);
    size_t bodyStart = headEnd + 4;
    while (buffer.size() < bodyStart + bodyLength) {
      if (!ReadMore(socket, buffer, stopping_)) return;
    }
    request.body = buffer.substr(bodyStart, bodyLength);
    // Bytes past this request stay in the buffer, as they may be the start of the next one on the
    // same connection.
    buffer.erase(0, bodyStart + bodyLength);
    {
      // Recorded before the handler answers, so a test that has the response also finds the
      // request. The lock is gone again when the handler runs, which may therefore call Requests()
      // itself.
      std::lock_guard lock(mutex_);
      requests_.push_back(request);
    }
    RawConnection connection(socket, stopping_);
    handler_(request, connection);
    if (connection.Closed()) return;
  }
}

// dir_ is declared first and so exists before the paths are formed and the certificates are made
// in it. An empty result from MakeCertificates counts as success.
TestCa::TestCa()
    : caFile_(dir_.File(autostudy::demo::kCaFile)),
      certFile_(dir_.File(autostudy::demo::kServerCertFile)),
      keyFile_(dir_.File(autostudy::demo::kServerKeyFile)),
      valid_(autostudy::demo::MakeCertificates(dir_.Path()).empty()) {}

std::string TestCa::CaPem() const {
  std::ifstream in(caFile_, std::ios::binary);
  return std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace testsupport
