#pragma once

// Both demo listeners on 127.0.0.1: the platform site (HTTP, or HTTPS on request) and the update
// service (HTTPS), each served by its own thread.

#include <httplib.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "server/catalog.h"
#include "server/faults.h"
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
  const char* SiteScheme() const { return options_.conventions.https ? "https" : "http"; }
  const StudyRecords& Records() const { return records_; }

 private:
  // A site listener with every route, bound to port (0: any); nullptr when it cannot bind.
  std::unique_ptr<httplib::Server> ListenSite(int port);
  // Takes the site off the network for the outage window once the outage has begun.
  void RunOutage();
  // Waits until the faults' clock has reached time or the server stops; false on stop.
  bool WaitUntil(std::chrono::steady_clock::time_point time);

  ServerOptions options_;
  StudyRecords::Clock clock_;
  Training training_;
  StudyRecords records_;
  Sessions sessions_;
  Faults faults_;
  SiteService site_;
  std::mutex siteMutex_;  // guards siteServer_ and siteThread_ against the outage thread
  std::unique_ptr<httplib::Server> siteServer_;
  std::unique_ptr<httplib::SSLServer> updateServer_;
  std::thread siteThread_;
  std::thread updateThread_;
  std::thread outageThread_;
  std::condition_variable stopping_;
  bool stopped_ = false;  // under siteMutex_
  int sitePort_ = 0;
  int updatePort_ = 0;
};

}  // namespace autostudy::demo
