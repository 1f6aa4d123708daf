// The update service over HTTPS with the demo CA: the product sections, the &quot; variant and
// the downloads.

#include <QJsonDocument>
#include <fstream>

#include "demo_fixture.h"
#include "server/certificates.h"
#include "server/update_service.h"

namespace autostudy::demo {
namespace {

// The two markers share the dashes and the product title and differ only in the bytes after it.
// Sections of other products carry other titles, so a search for these finds ours alone.
const std::string kStart = std::string("--") + kProductTitle + "\xe5\xbc\x80\xe5\xa7\x8b--";
const std::string kEnd = std::string("--") + kProductTitle + "\xe7\xbb\x93\xe6\x9d\x9f--";

// Returns the text between the markers, or an empty string if either is missing. The closing
// marker is sought only behind the opening one, so an earlier one can't give a wrong length.
std::string SectionOf(const std::string& body) {
  const size_t start = body.find(kStart);
  if (start == std::string::npos) return {};
  const size_t from = start + kStart.size();
  const size_t end = body.find(kEnd, from);
  return end == std::string::npos ? std::string() : body.substr(from, end - from);
}

// Each pass replaces one six-character entity and searches again from the start. It ends because a
// plain quote can't form a new entity.
std::string ReplaceQuotEntities(std::string text) {
  for (size_t at; (at = text.find("&quot;")) != std::string::npos;) text.replace(at, 6, "\"");
  return text;
}

// Offers the two ways the service is asked: a GET that carries a form body, with a slash at the
// end of the path, and a POST without that slash.
class UpdateServiceTest : public DemoServerTest {
 protected:
  std::string AskLikeMainProgram() {
    httplib::Client client = Update();
    // The request is filled in by hand because the GET has to carry a body.
    httplib::Request request;
    request.method = "GET";
    request.path = "/klb/updatebytervane/";
    request.body = "type=quilloraauto";
    request.set_header("Content-Type", "application/x-www-form-urlencoded");
    auto answer = client.send(request);
    EXPECT_TRUE(answer) << httplib::to_string(answer.error());
    // Without an answer there is nothing to read; the empty string returned makes the section
    // checks fail instead.
    if (!answer) return {};
    EXPECT_EQ(answer->status, 200);
    return answer->body;
  }
  std::string AskLikeUpdater() {
    auto answer = Update().Post("/klb/updatebytervane", "type=quilloraauto",
                                "application/x-www-form-urlencoded");
    EXPECT_TRUE(answer) << httplib::to_string(answer.error());
    return answer ? answer->body : std::string();
  }
};

TEST_F(UpdateServiceTest, BothRequestsGetOurSectionBesideAnotherProducts) {
  for (const std::string& body : {AskLikeMainProgram(), AskLikeUpdater()}) {
    const std::string section = SectionOf(body);
    // Text that isn't valid JSON gives an empty object, so the version check fails and prints the
    // body.
    const QJsonObject members =
        QJsonDocument::fromJson(QByteArray::fromStdString(section)).object();
    EXPECT_EQ(members["version"].toString(), "1.1.4") << body;
    EXPECT_EQ(
        members["url"].toString().toStdString(),
        "https://127.0.0.1:" + std::to_string(server_->UpdatePort()) + "/download/new-program");
    EXPECT_FALSE(members["content"].toString().isEmpty());
    // The other product's section comes first and has its own markers.
    EXPECT_LT(body.find("--"), body.find(kStart));
    // The first and last occurrence coincide, so the section appears exactly once.
    EXPECT_EQ(body.find(kStart), body.rfind(kStart));
  }
}

TEST_F(UpdateServiceTest, QuotModeEncodesOnlyOurSection) {
  ServerOptions options;
  options.quoteEntities = true;
  options.offerVersion = "1.1.5";
  StartServer(options);
  const std::string body = AskLikeUpdater();
  const std::string section = SectionOf(body);
  // Not one plain quote may remain, so the section isn't valid JSON until the entities are
  // replaced, as is done below.
  EXPECT_EQ(section.find('"'), std::string::npos) << section;
  EXPECT_NE(section.find("&quot;version&quot;:&quot;1.1.5&quot;"), std::string::npos);
  const QJsonObject members =
      QJsonDocument::fromJson(QByteArray::fromStdString(ReplaceQuotEntities(section))).object();
  EXPECT_EQ(members["version"].toString(), "1.1.5");
  // The text before our marker still has plain quotes, which shows that the other product's
  // section was left alone.
  EXPECT_NE(body.substr(0, body.find(kStart)).find("\"version\""), std::string::npos);
}

TEST_F(UpdateServiceTest, DownloadsServeTheGivenFiles) {
  const auto program = CertificateDirectory() / "new-program.bin";
  // The length 11 is needed because the text contains a zero byte; without it the string would end
  // after new. The stream is a temporary, so the file is written and closed before the server
  // starts.
  std::ofstream(program, std::ios::binary) << std::string("new\0program", 11);
  ServerOptions options;
  options.newProgramPath = program;
  StartServer(options);
  httplib::Client client = Update();
  auto answer = client.Get("/download/new-program");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 200);
  EXPECT_EQ(answer->body, std::string("new\0program", 11));
  // No updater was given.
  EXPECT_EQ(client.Get("/download/update.exe")->status, 404);
}

TEST_F(UpdateServiceTest, ClientsWithoutTheDemoCaRefuseTheService) {
  httplib::Client client("https://127.0.0.1:" + std::to_string(server_->UpdatePort()));
  // The path names no file, so the client has no demo CA to check the certificate against.
  client.set_ca_cert_path("/nonexistent/ca.pem");
  client.enable_server_certificate_verification(true);
  // An empty result means that no HTTP answer arrived at all, as opposed to an answer with an
  // error status.
  EXPECT_FALSE(client.Get("/klb/updatebytervane/"));
}

}  // namespace
}  // namespace autostudy::demo
