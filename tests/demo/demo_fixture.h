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
#include <thread>

#include "platform/utf8_literal.h"
#include "server/demo_server.h"

namespace autostudy::demo {

using platform::Utf8;

// A video page of course 4101 and the demo's 5-s course track.
inline constexpr char kVideoPage[] = "/videoPlayer?uId=10001&tId=2024&pId=301&cId=4101";
inline constexpr char kMedia[] = "/media/silence-5.wav";

// A directory with ca.pem, server.pem and server-key.pem, made once per test program.
const std::filesystem::path& CertificateDirectory();

// Sends request as it stands to 127.0.0.1:port over plain TCP and returns every byte the server
// wrote until it closed the connection.
std::string RawExchange(int port, const std::string& request);

// Polls for up to 3 s: the server's threads act on their own after the clock moved.
template <class Condition>
bool WaitFor(Condition condition) {
  for (int i = 0; i < 150; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

class DemoServerTest : public ::testing::Test {
 protected:
  void SetUp() override { StartServer(ServerOptions{}); }

  void StartServer(ServerOptions options);
  void AdvanceClock(std::chrono::milliseconds step) { nowMs_ += step.count(); }

  // Over HTTPS when the server was started so; an HTTPS client trusts the demo CA.
  httplib::Client Site() const;
  // A client whose requests carry the session of the named user (signed in here).
  httplib::Client SignedIn(const std::string& name);
  httplib::Client Update() const;

  // GET of a JSON API; the parsed body (empty on failure).
  QJsonValue GetJson(httplib::Client& client, const std::string& target);
  QJsonValue PostJson(httplib::Client& client, const std::string& target, const QJsonObject& body);
  // The settings object that /static/conventions.js hands the pages.
  QJsonObject PageSettings();

  ServerOptions options_;  // those the server runs with
  std::unique_ptr<DemoServer> server_;
  std::atomic<int64_t> nowMs_{1'000'000};
};

}  // namespace autostudy::demo
