#include "server/demo_server.h"

#include <chrono>
#include <iostream>

#include <sys/socket.h>

#include "server/update_service.h"

namespace autostudy::demo {
namespace {

constexpr char kHost[] = "127.0.0.1";

// One short line per request on stderr.
void LogRequests(httplib::Server& server, const char* listener) {
  server.set_logger([listener](const httplib::Request& request, const httplib::Response& response) {
    std::cerr << listener << ' ' << response.status << ' ' << request.method << ' '
              << request.target << '\n';
  });
}

// Binds to the given port, or to any free one for 0; the bound port or -1. Without the
// library's SO_REUSEPORT: a second server on a port in use must fail, not share its requests.
int Bind(httplib::Server& server, int port) {
  server.set_socket_options([](socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  if (port == 0) return server.bind_to_any_port(kHost);
  return server.bind_to_port(kHost, port) ? port : -1;
}

void WaitRunning(const httplib::Server& server) {
  // Stop() only reaches a server that runs; until then a stop request would be lost.
  while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

}  // namespace

// Members are initialised in the order the class declares them, and these build on one another:
// training_ reads options_, and records_ reads training_ and clock_. The parameters are moved
// from, so later initialisers must use the members.
DemoServer::DemoServer(ServerOptions options, StudyRecords::Clock clock)
    : options_(std::move(options)),
      clock_(std::move(clock)),
      training_(ServedTraining(options_.courses)),
      records_(training_, options_.trackSeconds, clock_),
      faults_(options_.faults, clock_),
      site_(SiteContext{training_, records_, sessions_, options_.practiceDelay,
                        options_.trackSeconds, options_.conventions, faults_}) {}

DemoServer::~DemoServer() {
  Stop();
}

// Call with siteMutex_ held and siteThread_ joined or not yet started, because assigning to a
// joinable std::thread terminates the process.
std::unique_ptr<httplib::Server> DemoServer::ListenSite(int port) {
  auto server = options_.conventions.https
                    ? std::make_unique<httplib::SSLServer>(options_.certFile.c_str(),
                                                           options_.keyFile.c_str())
                    : std::make_unique<httplib::Server>();
  if (!server->is_valid()) return nullptr;
  site_.Install(*server);
  LogRequests(*server, "site");
  // Holds the port really bound, so that the site can return on the same one after an outage even
  // if 0 was asked for.
  sitePort_ = Bind(*server, port);
  if (sitePort_ < 0) return nullptr;
  siteThread_ = std::thread([listener = server.get()] { listener->listen_after_bind(); });
  WaitRunning(*server);
  return server;
}

std::string DemoServer::Start() {
  updateServer_ =
      std::make_unique<httplib::SSLServer>(options_.certFile.c_str(), options_.keyFile.c_str());
  if (!updateServer_->is_valid())
    return "cannot load the certificate " + options_.certFile + " or key " + options_.keyFile;
  // The main program sends its body with a GET, which the server leaves unread: one request per
  // connection keeps those bytes from being taken for a next request.
  updateServer_->set_keep_alive_max_count(1);
  // The port is passed as a function because it is known only after the bind below.
  InstallUpdateRoutes(*updateServer_, options_, [this] { return updatePort_; });
  LogRequests(*updateServer_, "update");

  updatePort_ = Bind(*updateServer_, options_.updatePort);
  if (updatePort_ < 0)
    return "cannot listen on " + std::string(kHost) + ":" + std::to_string(options_.updatePort);
  {
    std::lock_guard lock(siteMutex_);
    siteServer_ = ListenSite(options_.sitePort);
  }
  if (!siteServer_) {
    updateServer_->stop();
    return "cannot listen on " + std::string(kHost) + ":" + std::to_string(options_.sitePort);
  }
  updateThread_ = std::thread([this] { updateServer_->listen_after_bind(); });
  WaitRunning(*updateServer_);
  if (options_.faults.outage.afterVideoPage > 0)
    outageThread_ = std::thread([this] { RunOutage(); });
  return {};
}

// Polls every 20 ms rather than sleeping until time, since clock_ comes from the caller and need
// not keep pace with real time. wait_for gives up the mutex meanwhile, so Stop can get in.
bool DemoServer::WaitUntil(std::chrono::steady_clock::time_point time) {
  std::unique_lock lock(siteMutex_);
  while (!stopped_ && clock_() < time) stopping_.wait_for(lock, std::chrono::milliseconds(20));
  return !stopped_;
}

void DemoServer::RunOutage() {
  std::optional<std::chrono::steady_clock::time_point> start;
  while (!(start = faults_.OutageStart())) {
    std::unique_lock lock(siteMutex_);
    if (stopping_.wait_for(lock, std::chrono::milliseconds(50), [this] { return stopped_; }))
      return;
  }
  if (!WaitUntil(*start)) return;
  {
    std::lock_guard lock(siteMutex_);
    siteServer_->stop();
    siteThread_.join();
    std::cerr << "site outage begins\n";
  }
  // The end counts from the planned start, not from the moment the listener stopped: a start at 10
  // s and a length of 30 s give 40 s.
  if (!WaitUntil(*start + options_.faults.outage.length)) return;
  std::lock_guard lock(siteMutex_);
  siteServer_ = ListenSite(sitePort_);
  std::cerr << (siteServer_ ? "site outage ends\n" : "site outage: cannot listen again\n");
}

void DemoServer::Stop() {
  {
    std::lock_guard lock(siteMutex_);
    stopped_ = true;
    if (siteServer_) siteServer_->stop();
    if (siteThread_.joinable()) siteThread_.join();
  }
  stopping_.notify_all();
  // The mutex is released before this join because the outage thread needs it to leave its wait;
  // holding it here would deadlock.
  if (outageThread_.joinable()) outageThread_.join();
  if (updateServer_) updateServer_->stop();
  if (updateThread_.joinable()) updateThread_.join();
}

}  // namespace autostudy::demo
