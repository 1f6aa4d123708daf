// What a hostile update service or anyone on the path of a plain-HTTP hop may try against the
// three transports (the HTTP client, the file downloader and the program download), on local
// HTTPS servers that the test CA signed, and how long each attempt may hold the caller.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "local_server.h"
#include "platform/event.h"
#include "platform/tls_trust.h"
#include "platform/url_download.h"
#include "weblib/file_downloader.h"
#include "weblib/http_client.h"

namespace {

using Clock = std::chrono::steady_clock;
using testsupport::LocalServer;

enum class Transport { kHttpClient, kFileDownloader, kUrlDownload };

constexpr size_t kOneMegabyte = 1024 * 1024;
// Longer than the file downloader's bounds below: one that never ends must fail its bound, not
// pass as a failed transfer.
constexpr std::chrono::seconds kDownloaderWait{120};
const std::string kPlainPayload = "plain payload";

struct HostileCase {
  const char* name;
  Transport transport;
  std::string path;          // on the HTTPS server; "HTTPS:" in front asks for an upper-case scheme
  std::string expectedBody;  // empty: the transfer must fail and deliver nothing
  double minSeconds;
  double maxSeconds;
  int timeoutSeconds = 0;  // the HTTP client's TimeoutSeconds
  // What the file downloader says ended it; the update check names this cause to the user.
  platform::TransferFailure downloaderFailure = platform::TransferFailure::kNone;
};

std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void PrintTo(const HostileCase& hostileCase, std::ostream* out) {
  *out << hostileCase.name;
}

class HostileServiceTest : public ::testing::TestWithParam<HostileCase> {
 protected:
  HostileServiceTest() : secure_(ca_.ServerCertFile(), ca_.ServerKeyFile()) {}

  void SetUp() override {
    ASSERT_TRUE(ca_.Valid());
    savedCaPem_ = platform::ExtraCaPem();
    platform::SetExtraCaPem(ca_.CaPem());

    plain_.Routes().Get("/payload", [](const httplib::Request&, httplib::Response& response) {
      response.set_content(kPlainPayload, "application/octet-stream");
    });
    auto& routes = secure_.Routes();
    routes.Get("/to-http", [this](const httplib::Request&, httplib::Response& response) {
      response.set_redirect(plain_.Url("/payload"));
    });
    routes.Get("/loop", [this](const httplib::Request&, httplib::Response& response) {
      ++loopHits_;
      response.set_redirect("/loop");
    });
    // One byte every 1.5 s: never a stall of 2 s, never an end.
    routes.Get("/trickle", [this](const httplib::Request&, httplib::Response& response) {
      response.set_chunked_content_provider(
          "application/octet-stream", [this](size_t, httplib::DataSink& sink) {
            if (stopping_ || !sink.write("x", 1)) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            return true;
          });
    });
    // A body of the given size in chunks, without announcing its length.
    routes.Get(R"(/sized/(\d+))", [](const httplib::Request& request, httplib::Response& response) {
      const size_t size = std::stoull(request.matches[1]);
      response.set_chunked_content_provider(
          "application/octet-stream", [size](size_t offset, httplib::DataSink& sink) {
            if (offset >= size) {
              sink.done();
              return true;
            }
            const std::string chunk(std::min<size_t>(65536, size - offset), 's');
            return sink.write(chunk.data(), chunk.size());
          });
    });
    // A body without a length that never ends: only the receiver's cap can end the transfer.
    routes.Get("/endless", [this](const httplib::Request&, httplib::Response& response) {
      response.set_chunked_content_provider(
          "application/octet-stream", [this](size_t, httplib::DataSink& sink) {
            const std::string chunk(65536, 'e');
            return !stopping_ && sink.write(chunk.data(), chunk.size());
          });
    });
    // Announces more than any program may have; nothing needs to follow.
    routes.Get("/announced-huge", [](const httplib::Request&, httplib::Response& response) {
      response.set_content_provider(size_t{300} * kOneMegabyte, "application/octet-stream",
                                    [](size_t, size_t, httplib::DataSink& sink) {
                                      const std::string chunk(65536, 'h');
                                      return sink.write(chunk.data(), chunk.size());
                                    });
    });
    routes.Get("/pause", [](const httplib::Request&, httplib::Response& response) {
      std::this_thread::sleep_for(std::chrono::seconds(4));
      response.set_content("late", "text/plain");
    });
    ASSERT_TRUE(plain_.Start());
    ASSERT_TRUE(secure_.Start());
  }

  void TearDown() override {
    stopping_ = true;
    platform::SetExtraCaPem(savedCaPem_);
  }

  std::string Address(const std::string& path) const {
    if (path.starts_with("HTTPS:")) return "HTTPS" + secure_.Url(path.substr(6)).substr(5);
    return secure_.Url(path);
  }

  struct Outcome {
    std::optional<std::string> body;  // nullopt when the transport reports failure
    double seconds = 0;               // how long the caller was held
    platform::TransferFailure downloaderFailure = platform::TransferFailure::kNone;
  };

  Outcome TimedFetch(const HostileCase& c, const std::string& target) {
    const Clock::time_point start = Clock::now();
    platform::TransferFailure failure = platform::TransferFailure::kNone;
    std::optional<std::string> body = Fetch(c, target, failure);
    return {std::move(body), std::chrono::duration<double>(Clock::now() - start).count(), failure};
  }

  static void ExpectOutcome(const HostileCase& c, const Outcome& outcome) {
    if (c.expectedBody.empty()) {
      EXPECT_FALSE(outcome.body.has_value()) << "delivered " << outcome.body->size() << " bytes";
    } else {
      EXPECT_EQ(outcome.body, c.expectedBody);
    }
    EXPECT_GE(outcome.seconds, c.minSeconds);
    EXPECT_LE(outcome.seconds, c.maxSeconds);
    EXPECT_EQ(outcome.downloaderFailure, c.downloaderFailure);
  }

  // The body the transport delivered into target; nullopt when it reports failure or leaves no
  // file.
  std::optional<std::string> Fetch(const HostileCase& c, const std::string& target,
                                   platform::TransferFailure& downloaderFailure) {
    const std::string url = Address(c.path);
    switch (c.transport) {
      case Transport::kHttpClient: {
        std::string body = weblib::SendHttpRequest(
            url, {.timeoutSeconds = c.timeoutSeconds, .maxResponseBytes = kOneMegabyte});
        return body.empty() ? std::nullopt : std::optional(body);
      }
      case Transport::kFileDownloader: {
        platform::Event done;
        weblib::FileDownloader downloader;
        if (!downloader.Start(url, target, &done)) return std::nullopt;
        const bool ended = done.WaitFor(kDownloaderWait);
        downloaderFailure = downloader.Error().kind;
        downloader.Stop();
        if (!ended || !std::filesystem::exists(target)) return std::nullopt;
        return ReadFileBytes(target);
      }
      case Transport::kUrlDownload:
        if (platform::UrlDownloadToFile(url, target, {}) != platform::kDownloadOk) {
          return std::nullopt;
        }
        return ReadFileBytes(target);
    }
    return std::nullopt;
  }

  testsupport::TestCa ca_;
  LocalServer plain_;
  LocalServer secure_;
  testsupport::TempDir dir_;
  std::atomic<int> loopHits_{0};
  std::atomic<bool> stopping_{false};
  std::string savedCaPem_;
};

TEST_P(HostileServiceTest, EndsWithinItsBound) {
  ExpectOutcome(GetParam(), TimedFetch(GetParam(), dir_.File("target")));
  // Redirects are followed ten times at most, then the transfer gives up.
  EXPECT_LE(loopHits_.load(), 11);
}

// A body that keeps coming, far below the minimum rate, ends each transport after its slow
// window (30 s; a minute for the program download) instead of its overall limit of minutes: the
// HTTP client's 30-s phases would allow two minutes. The three run side by side, so the test
// takes one window; the bounds only tell the window from the overall limit.
TEST_F(HostileServiceTest, CrawlingBodyEndsEachTransportAfterItsSlowWindow) {
  const HostileCase crawls[] = {
      // The downloader keeps what its first read brought; the update check refuses that file.
      {"FileDownloader", Transport::kFileDownloader, "/trickle", "x", 25, 55, 0,
       platform::TransferFailure::kTooSlow},
      {"HttpClient", Transport::kHttpClient, "/trickle", "", 25, 55, 30},
      {"UrlDownload", Transport::kUrlDownload, "/trickle", "", 55, 85},
  };
  std::vector<std::future<Outcome>> outcomes;
  for (const HostileCase& crawl : crawls) {
    outcomes.push_back(std::async(
        std::launch::async, [this, &crawl] { return TimedFetch(crawl, dir_.File(crawl.name)); }));
  }
  for (size_t i = 0; i < outcomes.size(); ++i) {
    SCOPED_TRACE(crawls[i].name);
    ExpectOutcome(crawls[i], outcomes[i].get());
  }
}

const std::string kExactlyOneMegabyte(kOneMegabyte, 's');

INSTANTIATE_TEST_SUITE_P(
    Cases, HostileServiceTest,
    ::testing::Values(
        // A redirect from https to plain http, also when the address writes its scheme in
        // capitals.
        HostileCase{"HttpClientRedirectToHttp", Transport::kHttpClient, "/to-http", "", 0, 5},
        HostileCase{"HttpClientUpperCaseSchemeRedirectToHttp", Transport::kHttpClient,
                    "HTTPS:/to-http", "", 0, 5},
        HostileCase{"FileDownloaderRedirectToHttp", Transport::kFileDownloader, "/to-http", "", 0,
                    5, 0, platform::TransferFailure::kNetwork},
        HostileCase{"UrlDownloadRedirectToHttp", Transport::kUrlDownload, "/to-http", "", 0, 5},
        HostileCase{"UrlDownloadUpperCaseSchemeRedirectToHttp", Transport::kUrlDownload,
                    "HTTPS:/to-http", "", 0, 5},
        // A redirect loop.
        HostileCase{"HttpClientRedirectLoop", Transport::kHttpClient, "/loop", "", 0, 5},
        HostileCase{"FileDownloaderRedirectLoop", Transport::kFileDownloader, "/loop", "", 0, 5, 0,
                    platform::TransferFailure::kNetwork},
        HostileCase{"UrlDownloadRedirectLoop", Transport::kUrlDownload, "/loop", "", 0, 5},
        // A body that trickles for ever: with TimeoutSeconds 2 the whole exchange may take the
        // four phase limits together, 8 s, however steadily the bytes come.
        HostileCase{"HttpClientTricklingBody", Transport::kHttpClient, "/trickle", "", 7.5, 11, 2},
        // Bodies beyond the cap: 1 MiB for the client's data, 256 MiB for programs.
        HostileCase{"HttpClientBodyAtTheCap", Transport::kHttpClient, "/sized/1048576",
                    kExactlyOneMegabyte, 0, 10},
        HostileCase{"HttpClientBodyOverTheCap", Transport::kHttpClient, "/sized/1048577", "", 0,
                    10},
        HostileCase{"FileDownloaderAnnouncedOversizedBody", Transport::kFileDownloader,
                    "/announced-huge", "", 0, 5, 0, platform::TransferFailure::kTooLarge},
        HostileCase{"UrlDownloadAnnouncedOversizedBody", Transport::kUrlDownload, "/announced-huge",
                    "", 0, 5},
        // The same without an announced length: the cap holds while the body arrives. The
        // bound only tells a stop at the cap from a transfer that never stops; 256 MiB through
        // TLS take half a minute in a sanitizer build on a busy machine.
        HostileCase{"UrlDownloadUnannouncedOversizedBody", Transport::kUrlDownload, "/endless", "",
                    0, 180},
        // Time-outs: a 4-s pause before the answer fails a 2-s limit after about 2 s, and passes
        // an 8-s limit and the object's own 30 s (-1).
        HostileCase{"PauseBeyondTimeoutOfTwoSeconds", Transport::kHttpClient, "/pause", "", 1.8,
                    3.8, 2},
        HostileCase{"PauseWithinTimeoutOfEightSeconds", Transport::kHttpClient, "/pause", "late",
                    3.9, 7.5, 8},
        HostileCase{"PauseWithinTheObjectsOwnTimeouts", Transport::kHttpClient, "/pause", "late",
                    3.9, 7.5, -1}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
