#pragma once

// A demo server on free ports with its own certificates and a clock the test moves by hand.

#include <gtest/gtest.h>
#include <httplib.h>

#include <QJsonObject>
#include <QJsonValue>
#include <atomic>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/utf8_literal.h"
#include "server/demo_server.h"

namespace autostudy::demo {

using platform::Utf8;

// A directory with ca.pem, server.pem and server-key.pem, made once per test program.
const std::filesystem::path& CertificateDirectory();

class DemoServerTest : public ::testing::Test {
 protected:
  void SetUp() override { StartServer(ServerOptions{}); }

  void StartServer(ServerOptions options);
  void AdvanceClock(std::chrono::milliseconds step) { nowMs_ += step.count(); }

  httplib::Client Site() const;
  // A client whose requests carry the session of the named user (signed in here).
  httplib::Client SignedIn(const std::string& name);
  httplib::Client Update() const;  // HTTPS, trusting the demo CA

  // GET of a JSON API; the parsed body (empty on failure).
  QJsonValue GetJson(httplib::Client& client, const std::string& target);
  QJsonValue PostJson(httplib::Client& client, const std::string& target, const QJsonObject& body);

  std::unique_ptr<DemoServer> server_;
  std::atomic<int64_t> nowMs_{1'000'000};
};

}  // namespace autostudy::demo
