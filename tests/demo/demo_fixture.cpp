/*
 * Runs a real DemoServer inside the test process and gives tests clients to talk to it over the
 * loopback address. StartServer must come first: it stores the options, and the clients take the
 * scheme, the port and the sign-in path from them and from the running server. The server reads
 * its time from a counter in the fixture, so tests move time by hand. The JSON helpers record a
 * failed expectation and return an empty value when no answer comes, so a test goes on after a
 * failure.
 */
#include "demo_fixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QJsonDocument>
#include <cstdlib>

#include "server/certificates.h"

namespace autostudy::demo {

const std::filesystem::path& CertificateDirectory() {
  // Made once per process at the first call and shared by later servers and clients, which must
  // agree on the same authority.
  static const std::filesystem::path directory = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "demo-certs-XXXXXX").string();
    // Replaces the X characters in place, so afterwards the pattern holds the name of the real
    // directory.
    const char* made = mkdtemp(pattern.data());
    EXPECT_NE(made, nullptr);
    EXPECT_EQ(MakeCertificates(pattern), "");
    return std::filesystem::path(pattern);
  }();
  return directory;
}

std::string RawExchange(int port, const std::string& request) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string answer;
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      write(fd, request.data(), request.size()) == static_cast<ssize_t>(request.size())) {
    char buffer[4096];
    // Reads until the server closes the connection, so the request should ask for that. A failed
    // connect or write leaves the answer empty.
    for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;) answer.append(buffer, got);
  }
  close(fd);
  return answer;
}

void DemoServerTest::StartServer(ServerOptions options) {
  if (server_) server_->Stop();
  // Port 0 lets the system pick a free one; these fields override whatever the caller set.
  options.sitePort = 0;
  options.updatePort = 0;
  options.certFile = CertificateDirectory() / kServerCertFile;
  options.keyFile = CertificateDirectory() / kServerKeyFile;
  options.practiceDelay = std::chrono::milliseconds(0);
  options_ = options;
  // Reads the counter through the fixture on each call, so an advance reaches the running server.
  server_ = std::make_unique<DemoServer>(options, [this] {
    return std::chrono::steady_clock::time_point(std::chrono::milliseconds(nowMs_.load()));
  });
  ASSERT_EQ(server_->Start(), "");
}

namespace {

httplib::Client Secure(int port) {
  httplib::Client client("https://127.0.0.1:" + std::to_string(port));
  // Trusts the test authority alone for this client, so a certificate from elsewhere fails the
  // connection.
  client.set_ca_cert_path((CertificateDirectory() / kCaFile).c_str());
  client.enable_server_certificate_verification(true);
  return client;
}

}  // namespace

httplib::Client DemoServerTest::Site() const {
  if (options_.conventions.https) return Secure(server_->SitePort());
  return httplib::Client("127.0.0.1", server_->SitePort());
}

httplib::Client DemoServerTest::SignedIn(const std::string& name) {
  httplib::Client client = Site();
  auto answer = client.Get((options_.conventions.signInPath + "?name=" + name).c_str());
  EXPECT_TRUE(answer && answer->status == 302);
  std::string cookie;
  if (answer) {
    cookie = answer->get_header_value("Set-Cookie");
    // Keeps only the name and value: "a=b; Path=/" becomes "a=b". The attributes do not belong in
    // a request's Cookie header.
    cookie = cookie.substr(0, cookie.find(';'));
  }
  client.set_default_headers({{"Cookie", cookie}});
  return client;
}

httplib::Client DemoServerTest::Update() const {
  return Secure(server_->UpdatePort());
}

QJsonValue DemoServerTest::GetJson(httplib::Client& client, const std::string& target) {
  auto answer = client.Get(target.c_str());
  EXPECT_TRUE(answer && answer->status == 200) << target;
  if (!answer) return {};
  EXPECT_EQ(answer->get_header_value("Content-Type"), "application/json; charset=utf-8");
  return QJsonDocument::fromJson(QByteArray::fromStdString(answer->body)).object();
}

QJsonValue DemoServerTest::PostJson(httplib::Client& client, const std::string& target,
                                    const QJsonObject& body) {
  auto answer =
      client.Post(target.c_str(), QJsonDocument(body).toJson().toStdString(), "application/json");
  EXPECT_TRUE(answer && answer->status == 200) << target;
  if (!answer) return {};
  return QJsonDocument::fromJson(QByteArray::fromStdString(answer->body)).object();
}

QJsonObject DemoServerTest::PageSettings() {
  auto script = Site().Get("/static/conventions.js");
  EXPECT_TRUE(script && script->status == 200);
  if (!script) return {};
  EXPECT_EQ(script->get_header_value("Content-Type"), "application/javascript; charset=utf-8");
  const std::string prefix = "const conventions = ";
  const size_t from = script->body.find(prefix);
  // The settings are the JSON between the prefix and the last semicolon that ends a line;
  // searching from the end skips semicolons inside values.
  const size_t to = script->body.rfind(";\n");
  EXPECT_TRUE(from != std::string::npos && to != std::string::npos) << script->body;
  if (from == std::string::npos || to == std::string::npos) return {};
  return QJsonDocument::fromJson(QByteArray::fromStdString(script->body.substr(
                                     from + prefix.size(), to - from - prefix.size())))
      .object();
}

}  // namespace autostudy::demo
