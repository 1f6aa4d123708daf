#include "server/demo_server.h"

#include <chrono>
#include <iostream>

#include "server/catalog.h"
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

// Binds to the given port, or to any free one for 0; the bound port or -1.
int Bind(httplib::Server& server, int port) {
  if (port == 0) return server.bind_to_any_port(kHost);
  return server.bind_to_port(kHost, port) ? port : -1;
}

}  // namespace

DemoServer::DemoServer(ServerOptions options, StudyRecords::Clock clock)
    : options_(std::move(options)),
      records_(DemoTraining(), options_.trackSeconds, std::move(clock)),
      site_(SiteContext{DemoTraining(), records_, sessions_, options_.practiceDelay}) {}

DemoServer::~DemoServer() {
  Stop();
}

std::string DemoServer::Start() {
  updateServer_ =
      std::make_unique<httplib::SSLServer>(options_.certFile.c_str(), options_.keyFile.c_str());
  if (!updateServer_->is_valid())
    return "cannot load the certificate " + options_.certFile + " or key " + options_.keyFile;
  site_.Install(siteServer_);
  // The main program sends its body with a GET, which the server leaves unread: one request per
  // connection keeps those bytes from being taken for a next request.
  updateServer_->set_keep_alive_max_count(1);
  InstallUpdateRoutes(*updateServer_, options_, [this] { return updatePort_; });
  LogRequests(siteServer_, "site");
  LogRequests(*updateServer_, "update");

  sitePort_ = Bind(siteServer_, options_.sitePort);
  if (sitePort_ < 0)
    return "cannot listen on " + std::string(kHost) + ":" + std::to_string(options_.sitePort);
  updatePort_ = Bind(*updateServer_, options_.updatePort);
  if (updatePort_ < 0) {
    siteServer_.stop();
    return "cannot listen on " + std::string(kHost) + ":" + std::to_string(options_.updatePort);
  }
  siteThread_ = std::thread([this] { siteServer_.listen_after_bind(); });
  updateThread_ = std::thread([this] { updateServer_->listen_after_bind(); });
  // Stop() only reaches a server that runs; until then a stop request would be lost.
  while (!siteServer_.is_running() || !updateServer_->is_running())
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return {};
}

void DemoServer::Stop() {
  siteServer_.stop();
  if (updateServer_) updateServer_->stop();
  if (siteThread_.joinable()) siteThread_.join();
  if (updateThread_.joinable()) updateThread_.join();
}

}  // namespace autostudy::demo
