#pragma once

// Both demo listeners on 127.0.0.1: the platform site (HTTP) and the update service (HTTPS),
// each served by its own thread.

#include <httplib.h>

#include <memory>
#include <string>
#include <thread>

#include "server/server_options.h"
#include "server/sessions.h"
#include "server/site_service.h"
#include "server/study_records.h"

namespace autostudy::demo {

class DemoServer {
 public:
  explicit DemoServer(ServerOptions options,
                      StudyRecords::Clock clock = std::chrono::steady_clock::now);
  ~DemoServer();
  DemoServer(const DemoServer&) = delete;
  DemoServer& operator=(const DemoServer&) = delete;

  // Binds both listeners and starts serving. Empty on success, else what went wrong.
  std::string Start();
  void Stop();

  int SitePort() const { return sitePort_; }
  int UpdatePort() const { return updatePort_; }
  const StudyRecords& Records() const { return records_; }

 private:
  ServerOptions options_;
  StudyRecords records_;
  Sessions sessions_;
  SiteService site_;
  httplib::Server siteServer_;
  std::unique_ptr<httplib::SSLServer> updateServer_;
  std::thread siteThread_;
  std::thread updateThread_;
  int sitePort_ = 0;
  int updatePort_ = 0;
};

}  // namespace autostudy::demo
