/*
 * Checks SendHttpRequest from both ends of the connection: a server in the test process records
 * what arrived, and the test compares that with the options it passed and the results it got back.
 * Results other than the body come through pointers in the options, and cookies is read as well as
 * written. A failed exchange shows as an empty body and status 0, so tests preload their variables
 * with -1 or "stale" to prove that the call overwrote them. Small fixtures add a redirecting
 * server, a proxy that demands credentials and a TLS server whose CA can be trusted or not.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "local_server.h"
#include "platform/http_request.h"
#include "platform/tls_trust.h"
#include "weblib/http_client.h"
#include "weblib/text.h"

namespace weblib {
namespace {

using testsupport::LocalServer;
using testsupport::RawConnection;
using testsupport::RawHttpServer;
using testsupport::RawRequest;
using testsupport::RawResponse;

// Answers every request with "ok" (headers only for HEAD).
void AnswerOk(const RawRequest& request, RawConnection& connection) {
  std::string response = RawResponse(200, "ok");
  // Drops the two bytes of "ok" but leaves Content-Length at 2, which HTTP allows in an answer to
  // HEAD.
  if (request.method == "HEAD") response.resize(response.size() - 2);
  connection.Send(response);
}

// Keeps the order, the spelling and any repeated names as received, so callers can check all
// three.
std::vector<std::string> HeaderNames(const RawRequest& request) {
  std::vector<std::string> names;
  for (const auto& header : request.headers) names.push_back(header.first);
  return names;
}

// The method is a plain int so that the table can also hold numbers such as -1, which the test
// casts to HttpMethod.
struct MethodCase {
  int method;
  const char* sent;
};

class MethodTest : public testing::TestWithParam<MethodCase> {};

TEST_P(MethodTest, SendsTheMethodName) {
  RawHttpServer server(AnswerOk);
  int status = 0;
  // The returned body is ignored because a HEAD answer has none. The status proves for each method
  // that the exchange was completed.
  SendHttpRequest(server.Url("/m"),
                  {.method = static_cast<HttpMethod>(GetParam().method), .status = &status});
  RawRequest request = server.LastRequest();
  EXPECT_EQ(request.method, GetParam().sent);
  EXPECT_EQ(request.target, "/m");
  EXPECT_EQ(status, 200);
  // Only POST gets the form content type.
  EXPECT_EQ(request.Header("Content-Type"),
            GetParam().method == 1 ? "application/x-www-form-urlencoded" : "");
}

// The values 8, 9 and -1 go out as GET, so a number without a method of its own falls back and
// does not fail the request.
INSTANTIATE_TEST_SUITE_P(Table, MethodTest,
                         testing::Values(MethodCase{0, "GET"}, MethodCase{1, "POST"},
                                         MethodCase{2, "HEAD"}, MethodCase{3, "PUT"},
                                         MethodCase{4, "OPTIONS"}, MethodCase{5, "DELETE"},
                                         MethodCase{6, "TRACE"}, MethodCase{7, "CONNECT"},
                                         MethodCase{8, "GET"}, MethodCase{9, "GET"},
                                         MethodCase{-1, "GET"}));

TEST(SendHttpRequest, CompletesDefaultHeadersInOrder) {
  RawHttpServer server(AnswerOk);
  std::string url = server.Url("/page?x=1");
  EXPECT_EQ(SendHttpRequest(url), "ok");
  RawRequest request = server.LastRequest();
  // The whole list is compared, so an additional header would fail the test just like a missing or
  // misplaced one.
  EXPECT_EQ(HeaderNames(request), (std::vector<std::string>{"Host", "Accept", "Referer",
                                                            "Accept-Language", "User-Agent"}));
  EXPECT_EQ(request.Header("Accept"), "*/*");
  // Without a Referer from the caller, the request names its own address, query included.
  EXPECT_EQ(request.Header("Referer"), url);
  EXPECT_EQ(request.Header("Accept-Language"), "zh-cn");
  EXPECT_EQ(request.Header("User-Agent"), "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)");
}

TEST(SendHttpRequest, CallerHeadersWinAndAreSentUnderNormalisedNames) {
  RawHttpServer server(AnswerOk);
  // Lines are separated by CR LF. Both names are given in lower case and have to arrive
  // capitalised.
  SendHttpRequest(server.Url(), {.extraHeaders = "user-agent: X\r\nx-requested-with: a"});
  RawRequest request = server.LastRequest();
  std::vector<std::string> names = HeaderNames(request);
  // A count of one shows that the default agent was not added beside the caller's.
  EXPECT_EQ(std::count(names.begin(), names.end(), "User-Agent"), 1);
  EXPECT_EQ(request.Header("User-Agent"), "X");
  EXPECT_EQ(std::count(names.begin(), names.end(), "X-Requested-With"), 1);

  // A name mentioned anywhere, even inside a value, counts as present.
  SendHttpRequest(server.Url(), {.extraHeaders = "X-Note: accept: none"});
  EXPECT_FALSE(server.LastRequest().HasHeader("Accept"));
  EXPECT_EQ(server.LastRequest().Header("X-Note"), "accept: none");
}

TEST(SendHttpRequest, WithoutCompletionAndNormalisationSendsOnlyTheCallersHeaders) {
  RawHttpServer server(AnswerOk);
  SendHttpRequest(server.Url(), {.extraHeaders = "x-requested-with: a",
                                 .completeHeaders = false,
                                 .normalizeHeaderNames = false});
  RawRequest request = server.LastRequest();
  EXPECT_EQ(request.Header("x-requested-with"), "a");
  // Searching for the exact pair pins the spelling: with normalisation off the name arrives in
  // lower case, as the caller typed it.
  EXPECT_NE(std::find(request.headers.begin(), request.headers.end(),
                      std::pair<std::string, std::string>{"x-requested-with", "a"}),
            request.headers.end());
  EXPECT_FALSE(request.HasHeader("Referer"));
  EXPECT_FALSE(request.HasHeader("Accept"));
}

// The complete flag switches both header completion and name normalisation in the test.
struct KeepAliveCase {
  const char* headers;
  bool complete;
  const char* connectionSent;  // value received, "" when the header was not sent
};

class KeepAliveTest : public testing::TestWithParam<KeepAliveCase> {};

TEST_P(KeepAliveTest, SkipsTheKeepAliveLineOfAMultiLineText) {
  RawHttpServer server(AnswerOk);
  SendHttpRequest(server.Url(), {.extraHeaders = GetParam().headers,
                                 .completeHeaders = GetParam().complete,
                                 .normalizeHeaderNames = GetParam().complete});
  EXPECT_EQ(server.LastRequest().Header("Connection"), GetParam().connectionSent);
  // The expectation comes from the row's own text: dropping the keep-alive line must not take its
  // neighbour X-A along.
  EXPECT_EQ(server.LastRequest().HasHeader("X-A"),
            std::string(GetParam().headers).find("X-A") != std::string::npos);
}

// A keep-alive line is dropped when other lines stand beside it, whether the caller or completion
// supplied them. A lone one is sent, and so is "close". The spelling "Keep-Alive" also stays, so
// the comparison respects case.
INSTANTIATE_TEST_SUITE_P(
    Table, KeepAliveTest,
    testing::Values(KeepAliveCase{"Connection: keep-alive\r\nX-A: 1", false, ""},
                    KeepAliveCase{"Connection: keep-alive", true, ""},  // completion adds lines
                    KeepAliveCase{"Connection: close\r\nX-A: 1", false, "close"},
                    KeepAliveCase{"Connection: Keep-Alive\r\nX-A: 1", false, "Keep-Alive"},
                    KeepAliveCase{"Connection: keep-alive", false, "keep-alive"}));

TEST(SendHttpRequest, LinesWithoutColonSetNoHeader) {
  RawHttpServer server(AnswerOk);
  using Names = std::vector<std::string>;
  // Without completion only the object's own agent joins the caller's headers.
  const std::pair<const char*, Names> cases[] = {
      {"NoColonHere\r\nX-B: 2", {"Host", "User-Agent", "X-B"}},
      {"NoColonHere", {"Host", "User-Agent"}},
      {"X-B: 2\r\n\x81:x", {"Host", "User-Agent", "X-B"}},
  };
  for (const auto& [headers, names] : cases) {
    // The request still succeeds: a line that yields no header is passed over and the lines around
    // it keep working. This also holds for the line whose name is the single byte 0x81, although
    // it has a colon.
    EXPECT_EQ(SendHttpRequest(server.Url(), {.extraHeaders = headers,
                                             .completeHeaders = false,
                                             .normalizeHeaderNames = false}),
              "ok");
    RawRequest request = server.LastRequest();
    EXPECT_EQ(HeaderNames(request), names) << headers;
    // This is the request object's own agent. The MSIE 9.0 text seen with default options comes
    // from completion, which is off here.
    EXPECT_EQ(request.Header("User-Agent"),
              "Mozilla/4.0 (compatible; Win32; WinHttp.WinHttpRequest.5)");
  }
}

// Large values go out whole; a request head beyond libcurl's 1 MB limit fails like any other
// failed request.
TEST(SendHttpRequest, HugeHeaderValues) {
  RawHttpServer server(AnswerOk);
  std::string large(512 * 1024, 'v');
  EXPECT_EQ(SendHttpRequest(server.Url(), {.extraHeaders = "X-Big: " + large}), "ok");
  // Comparing inside EXPECT_TRUE keeps a failure from printing two strings of half a megabyte.
  EXPECT_TRUE(server.LastRequest().Header("X-Big") == large);

  int status = -1;
  // The value alone has 1048576 bytes, and the name and the other headers come on top of it.
  std::string huge(1 << 20, 'v');
  EXPECT_EQ(
      SendHttpRequest(server.Url("/huge"), {.extraHeaders = "X-Big: " + huge, .status = &status}),
      "");
  EXPECT_EQ(status, 0);
  // Only the earlier request was recorded, so the oversized one did not reach the server as a
  // request.
  EXPECT_EQ(server.Requests().size(), 1u);
}

TEST(SendHttpRequest, SendsBodiesWithAnyMethod) {
  RawHttpServer server(AnswerOk);
  // Text alone does not turn the request into a POST: the method stays GET, the body is sent all
  // the same and no form content type is added.
  SendHttpRequest(server.Url(), {.postText = "type=quilloraauto"});
  RawRequest request = server.LastRequest();
  EXPECT_EQ(request.method, "GET");
  EXPECT_EQ(request.body, "type=quilloraauto");
  EXPECT_FALSE(request.HasHeader("Content-Type"));

  // Bytes win over text and go out unchanged; text crosses into UTF-8.
  std::string bytes("\0\xff\x80z", 4);
  SendHttpRequest(server.Url(),
                  {.method = HttpMethod::kPut, .postText = "ignored", .postBytes = bytes});
  EXPECT_EQ(server.LastRequest().body, bytes);
  // These four bytes are two GBK characters. Each takes three bytes in UTF-8, so six bytes arrive.
  SendHttpRequest(server.Url(),
                  {.method = HttpMethod::kPost, .postText = "\xd6\xd0\xce\xc4"});  // GBK
  EXPECT_EQ(server.LastRequest().body, "\xe4\xb8\xad\xe6\x96\x87");                // UTF-8
}

TEST(SendHttpRequest, ReturnsRawBodyStatusAndHeaderBlock) {
  // Zero, 0xFF and a line end inside the body show that it is returned byte for byte. The explicit
  // length keeps the leading zero from ending the string.
  std::string body("\0\xff\r\n", 4);
  RawHttpServer server([&](const RawRequest&, RawConnection& connection) {
    connection.Send(RawResponse(404, body, {"X-One: 1", "Set-Cookie: s=1; path=/"}));
  });
  int status = 0;
  std::string headers;
  // A 404 is a completed exchange, so its body and status are delivered like those of a 200.
  EXPECT_EQ(SendHttpRequest(server.Url(), {.responseHeaders = &headers, .status = &status}), body);
  EXPECT_EQ(status, 404);
  // The block leaves out the status line and has no line end after the last header. The headers
  // keep the order in which they were sent.
  EXPECT_EQ(headers, "X-One: 1\r\nSet-Cookie: s=1; path=/\r\nContent-Length: 4");
}

TEST(SendHttpRequest, CookieTextLosesItsPrefixAndIsSent) {
  RawHttpServer server(AnswerOk);
  std::string cookies = "Cookie: a=1";
  SendHttpRequest(server.Url(), {.cookies = &cookies, .autoMergeCookies = false});
  EXPECT_EQ(server.LastRequest().Header("Cookie"), "a=1");
  // The call also rewrites the caller's own string without the prefix. Trimming it here leaves
  // open whether a blank remains around the pair.
  EXPECT_EQ(TrimText(cookies), "a=1");

  // Given but empty: an empty Cookie header. Absent: none.
  std::string empty;
  SendHttpRequest(server.Url(), {.cookies = &empty});
  EXPECT_TRUE(server.LastRequest().HasHeader("Cookie"));
  EXPECT_EQ(server.LastRequest().Header("Cookie"), "");
  // No pointer at all differs from a pointer to an empty string: only here is the Cookie header
  // left out.
  SendHttpRequest(server.Url());
  EXPECT_FALSE(server.LastRequest().HasHeader("Cookie"));
}

TEST(SendHttpRequest, MergesCookiesAcrossRequests) {
  // The first answer sets two cookies. Later ones mark sid as deleted.
  int answered = 0;
  RawHttpServer server([&](const RawRequest&, RawConnection& connection) {
    std::vector<std::string> setCookies =
        ++answered == 1 ? std::vector<std::string>{"Set-Cookie: sid=42; path=/",
                                                   "set-cookie: lang=de; HttpOnly"}
                        : std::vector<std::string>{"Set-Cookie: sid=deleted; path=/"};
    connection.Send(RawResponse(200, "ok", setCookies));
  });
  std::string cookies = "lang=en; theme=dark;";
  std::string returned;
  SendHttpRequest(server.Url(), {.cookies = &cookies, .returnedCookies = &returned});
  // The caller's text goes out exactly as written, including the last semicolon. Merging happens
  // only after the response.
  EXPECT_EQ(server.LastRequest().Header("Cookie"), "lang=en; theme=dark;");
  // New cookies come first and replace old ones of the same name, so lang=de displaces lang=en and
  // theme=dark follows. Attributes such as path and HttpOnly are dropped, and the lower-case
  // header name is recognised too.
  EXPECT_EQ(cookies, "sid=42; lang=de; theme=dark");
  EXPECT_EQ(returned, cookies);

  SendHttpRequest(server.Url(), {.cookies = &cookies, .returnedCookies = &returned});
  EXPECT_EQ(server.LastRequest().Header("Cookie"), "sid=42; lang=de; theme=dark");
  // The value "deleted" removes sid from the list, and the other two stay in their order.
  EXPECT_EQ(cookies, "lang=de; theme=dark");
  EXPECT_EQ(returned, cookies);
}

TEST(SendHttpRequest, WithoutMergingReturnsOnlyTheSetCookies) {
  RawHttpServer server([](const RawRequest&, RawConnection& connection) {
    connection.Send(RawResponse(200, "ok", {"Set-Cookie: sid=42; path=/"}));
  });
  std::string cookies = "a=1";
  std::string returned;
  SendHttpRequest(server.Url(),
                  {.cookies = &cookies, .returnedCookies = &returned, .autoMergeCookies = false});
  // With merging off, returnedCookies holds just what this response set, and the caller's string
  // keeps its old value.
  EXPECT_EQ(returned, "sid=42");
  EXPECT_EQ(cookies, "a=1");
}

TEST(SendHttpRequest, ResponseWithoutSetCookieKeepsTheOldCookiesNormalised) {
  RawHttpServer server(AnswerOk);
  // One name with two values: the first wins, and the leading blank and the last semicolon
  // disappear, which leaves "a=1".
  std::string cookies = " a=1; a=2;";
  std::string returned = "stale";
  SendHttpRequest(server.Url(), {.cookies = &cookies, .returnedCookies = &returned});
  EXPECT_EQ(cookies, "a=1");
  EXPECT_EQ(returned, "a=1");
  // Without cookies from the caller or the response the result is empty, and it replaces the "a=1"
  // left from the call before.
  SendHttpRequest(server.Url(), {.returnedCookies = &returned});
  EXPECT_EQ(returned, "");
}

class RedirectTest : public testing::Test {
 protected:
  // Only /start redirects. Any other target gets the final page, so following the Location header
  // ends after one hop.
  RawHttpServer server_{[](const RawRequest& request, RawConnection& connection) {
    if (request.target == "/start") {
      connection.Send(RawResponse(302, "moved", {"Location: /end", "Set-Cookie: hop=1; path=/"}));
    } else {
      connection.Send(RawResponse(200, "final", {"X-Final: yes"}));
    }
  }};
};

TEST_F(RedirectTest, FollowsRedirectsAndReportsTheFinalResponse) {
  int status = 0;
  std::string headers;
  EXPECT_EQ(
      SendHttpRequest(server_.Url("/start"), {.responseHeaders = &headers, .status = &status}),
      "final");
  EXPECT_EQ(status, 200);
  // The block belongs to the last response alone: neither Location nor the cookie of the first hop
  // is in it.
  EXPECT_EQ(headers, "X-Final: yes\r\nContent-Length: 5");
  EXPECT_EQ(server_.Requests().size(), 2u);
}

TEST_F(RedirectTest, NoRedirectReturnsTheRedirectItself) {
  int status = 0;
  std::string cookies;
  EXPECT_EQ(SendHttpRequest(server_.Url("/start"),
                            {.cookies = &cookies, .status = &status, .noRedirect = true}),
            "moved");
  EXPECT_EQ(status, 302);
  // The redirect's own cookie is merged into the caller's string, which was empty before.
  EXPECT_EQ(cookies, "hop=1");
  EXPECT_EQ(server_.Requests().size(), 1u);
}

// A server that answers only after a long stall (cut short when the test ends).
struct StallCase {
  const char* name;
  bool headFirst;  // the head and half the body arrive before the stall
};

class StallTest : public testing::TestWithParam<StallCase> {};

TEST_P(StallTest, TimeOutGivesEmptyResults) {
  bool headFirst = GetParam().headFirst;
  RawHttpServer server([headFirst](const RawRequest&, RawConnection& connection) {
    std::string response = RawResponse(200, "late body");
    if (headFirst) {
      // The text "late body" has nine bytes, so the head and "late" go out and five bytes are held
      // back. The four that arrived must not be returned as a result.
      connection.Send(response.substr(0, response.size() - 5));
      response = response.substr(response.size() - 5);
    }
    connection.Pause(std::chrono::seconds(20));
    connection.Send(response);
  });
  int status = -1;
  std::string headers = "stale";
  EXPECT_EQ(SendHttpRequest(server.Url(),
                            {.responseHeaders = &headers, .status = &status, .timeoutSeconds = 1}),
            "");
  EXPECT_EQ(status, 0);
  // Headers are cleared even in the case where the head had arrived before the stall.
  EXPECT_EQ(headers, "");
}

INSTANTIATE_TEST_SUITE_P(Table, StallTest,
                         testing::Values(StallCase{"BeforeHead", false},
                                         StallCase{"MidBody", true}),
                         [](const auto& info) { return info.param.name; });

TEST(SendHttpRequest, MinusOneKeepsTheRequestObjectsOwnTimeouts) {
  RawHttpServer server([](const RawRequest&, RawConnection& connection) {
    connection.Pause(std::chrono::seconds(20));
    connection.Send(RawResponse(200, "late"));
  });
  auto request = platform::HttpRequest::Create();
  ASSERT_TRUE(request);
  // The object gets limits of one second each while the server stalls for twenty. If -1 replaced
  // them with limits longer than the stall, the call would return "late".
  request->SetTimeouts(1000, 1000, 1000, 1000);
  int status = -1;
  EXPECT_EQ(
      SendHttpRequest(server.Url(),
                      {.status = &status, .timeoutSeconds = -1, .requestObject = request.get()}),
      "");
  EXPECT_EQ(status, 0);
}

TEST(SendHttpRequest, ReusedRequestObjectServesLaterRequests) {
  RawHttpServer server(AnswerOk);
  auto request = platform::HttpRequest::Create();
  ASSERT_TRUE(request);
  // The test owns the object and lends it as a raw pointer, so it has to outlive each call. It
  // stays usable after the first exchange.
  EXPECT_EQ(SendHttpRequest(server.Url("/1"), {.requestObject = request.get()}), "ok");
  EXPECT_EQ(SendHttpRequest(server.Url("/2"),
                            {.extraHeaders = "X-Second: 1", .requestObject = request.get()}),
            "ok");
  std::vector<RawRequest> requests = server.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].target, "/2");
  EXPECT_FALSE(requests[0].HasHeader("X-Second"));
}

TEST(SendHttpRequest, ServerClosingMidBodyGivesEmptyResults) {
  RawHttpServer server([](const RawRequest&, RawConnection& connection) {
    std::string response = RawResponse(200, std::string(100, 'b'));
    // Half of the announced 100 bytes arrive. A body shorter than its Content-Length counts as a
    // failure and is not handed over in part.
    connection.Send(response.substr(0, response.size() - 50));
    connection.Close();
  });
  int status = -1;
  std::string cookies = "a=1;";
  std::string returned = "stale";
  EXPECT_EQ(SendHttpRequest(server.Url(),
                            {.cookies = &cookies, .returnedCookies = &returned, .status = &status}),
            "");
  EXPECT_EQ(status, 0);
  EXPECT_EQ(returned, "a=1");  // the old cookies, merged with nothing
}

TEST(SendHttpRequest, BadAddressesGiveEmptyResults) {
  int closedPort;
  {
    // The probe takes a free port and releases it at the end of the block, so the last address in
    // the list most likely meets a refused connection.
    RawHttpServer probe(AnswerOk);
    closedPort = probe.Port();
  }
  for (std::string url :
       {std::string("not an address"), std::string("ftp://127.0.0.1/x"), std::string("http://"),
        std::string(""), "http://127.0.0.1:" + std::to_string(closedPort) + "/"}) {
    SCOPED_TRACE(url);
    int status = -1;
    std::string headers = "stale";
    // A malformed address, another scheme, a missing host and a refused connection all look the
    // same to the caller.
    EXPECT_EQ(SendHttpRequest(url, {.responseHeaders = &headers, .status = &status}), "");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(headers, "");
  }
}

// A forward proxy for plain HTTP that wants Basic credentials and relays to the origin.
class ProxyTest : public testing::Test {
 protected:
  void SetUp() override {
    origin_.Routes().Get("/data", [](const httplib::Request&, httplib::Response& response) {
      response.set_content("from origin", "text/plain");
    });
    ASSERT_TRUE(origin_.Start());
  }

  std::string Proxy() const { return "127.0.0.1:" + std::to_string(proxy_.Port()); }

  // The proxy's handler uses the origin's port, so the origin is declared first and destroyed
  // last.
  LocalServer origin_;
  RawHttpServer proxy_{[this](const RawRequest& request, RawConnection& connection) {
    // Basic credentials are user and password joined by a colon and encoded in Base64. A request
    // without the header differs as well and gets the same 407.
    if (request.Header("Proxy-Authorization") != "Basic " + Base64Encode("user:pa ss")) {
      connection.Send(RawResponse(407, "credentials", {"Proxy-Authenticate: Basic realm=\"t\""}));
      return;
    }
    httplib::Client client("127.0.0.1", origin_.Port());
    std::string path = request.target.substr(request.target.find('/', 7));
    httplib::Result result = client.Get(path.c_str());
    // When the origin cannot be reached, the client still gets an answer, a 502 with an empty
    // body.
    connection.Send(result ? RawResponse(result->status, result->body) : RawResponse(502, ""));
  }};
};

TEST_F(ProxyTest, SendsThroughTheProxyWithCredentials) {
  int status = 0;
  EXPECT_EQ(
      SendHttpRequest(
          origin_.Url("/data"),
          {.status = &status, .proxy = Proxy(), .proxyUser = "user", .proxyPassword = "pa ss"}),
      "from origin");
  EXPECT_EQ(status, 200);
  // The absolute address in the request line shows that the client spoke to the proxy as a proxy
  // and did not contact the origin directly.
  EXPECT_EQ(proxy_.Requests().front().target, origin_.Url("/data"));
}

TEST_F(ProxyTest, WrongOrMissingCredentialsGetTheProxysRefusal) {
  struct Case {
    const char* user;
    const char* password;
    int target;
  };
  // The third row has the right name and password but credentialTarget 0, and the proxy still
  // refuses, so with that value it does not receive them.
  for (Case c : {Case{"user", "wrong", 1}, Case{"", "", 1}, Case{"user", "pa ss", 0}}) {
    SCOPED_TRACE(std::string(c.user) + ":" + c.password + " target " + std::to_string(c.target));
    int status = 0;
    // The proxy's refusal comes back as an ordinary response, with its own body and status 407,
    // unlike a failed exchange.
    EXPECT_EQ(SendHttpRequest(origin_.Url("/data"), {.status = &status,
                                                     .proxy = Proxy(),
                                                     .proxyUser = c.user,
                                                     .proxyPassword = c.password,
                                                     .credentialTarget = c.target}),
              "credentials");
    EXPECT_EQ(status, 407);
  }
}

class TlsTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(ca_.Valid());
    // The server is built here and not as a plain member so that the certificate files are used
    // only after the CA has proved valid.
    server_ = std::make_unique<LocalServer>(ca_.ServerCertFile(), ca_.ServerKeyFile());
    server_->Routes().Get("/hello", [](const httplib::Request&, httplib::Response& response) {
      response.set_content("secure", "text/plain");
    });
    ASSERT_TRUE(server_->Start());
    savedCaPem_ = platform::ExtraCaPem();
  }
  // Restores what SetUp saved, so the CA a test has set does not carry over to the tests after it.
  void TearDown() override { platform::SetExtraCaPem(savedCaPem_); }

  testsupport::TestCa ca_;
  std::unique_ptr<LocalServer> server_;
  std::string savedCaPem_;
};

TEST_F(TlsTest, AcceptsAServerSignedByTheExtraCa) {
  // Has to come before the request, whose handshake depends on it.
  platform::SetExtraCaPem(ca_.CaPem());
  int status = 0;
  EXPECT_EQ(SendHttpRequest(server_->Url("/hello"), {.status = &status}), "secure");
  EXPECT_EQ(status, 200);
}

TEST_F(TlsTest, RefusesTheServerWithoutTheCa) {
  // No extra certificates, text that holds none, and another CA's.
  testsupport::TestCa otherCa;
  for (std::string caPem : {std::string(), std::string("not a certificate"), otherCa.CaPem()}) {
    SCOPED_TRACE(caPem);
    platform::SetExtraCaPem(caPem);
    int status = -1;
    // A refused certificate gives the same empty body and zero status as an unreachable server.
    EXPECT_EQ(SendHttpRequest(server_->Url("/hello"), {.status = &status}), "");
    EXPECT_EQ(status, 0);
  }
}

TEST(SendHttpRequest, ThreadsSendAtTheSameTime) {
  LocalServer server;
  server.Routes().Get(R"(/n/(\d+))",
                      [](const httplib::Request& request, httplib::Response& response) {
                        response.set_content("n" + request.matches[1].str(), "text/plain");
                      });
  ASSERT_TRUE(server.Start());
  // Sized before the threads start: each thread writes only its own element and the vector does
  // not grow, so no lock is needed.
  std::vector<std::string> bodies(8);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < bodies.size(); ++i) {
    // The index is captured by value because the loop changes it while the threads run. Everything
    // else is shared by reference and outlives the joins.
    threads.emplace_back(
        [&, i] { bodies[i] = SendHttpRequest(server.Url("/n/" + std::to_string(i))); });
  }
  for (auto& thread : threads) thread.join();
  // Each answer repeats the number from its address, so mixed-up state between concurrent requests
  // would show as a wrong number.
  for (size_t i = 0; i < bodies.size(); ++i) EXPECT_EQ(bodies[i], "n" + std::to_string(i));
}

}  // namespace
}  // namespace weblib
