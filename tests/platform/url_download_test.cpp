#include "platform/url_download.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "file_bytes.h"
#include "local_server.h"
#include "platform/tls_trust.h"
#include "signing_keys.h"

namespace {

class UrlDownloadTest : public ::testing::Test {
 protected:
  UrlDownloadTest() : server_(ca_.ServerCertFile(), ca_.ServerKeyFile()) {}

  void SetUp() override {
    ASSERT_TRUE(ca_.Valid());
    // Kept so that TearDown can restore it, also after a test that has cleared the setting itself.
    savedCaPem_ = platform::ExtraCaPem();
    platform::SetExtraCaPem(ca_.CaPem());
    server_.Routes().Get("/file", [](const httplib::Request&, httplib::Response& response) {
      response.set_content(std::string(200000, 'f'), "application/octet-stream");
    });
    server_.Routes().Get("/error", [](const httplib::Request&, httplib::Response& response) {
      response.status = 500;
      response.set_content("server error page", "text/html");
    });
    ASSERT_TRUE(server_.Start());
  }
  void TearDown() override { platform::SetExtraCaPem(savedCaPem_); }

  int32_t Download(const std::string& path, const std::string& target) {
    return platform::UrlDownloadToFile(
        server_.Url(path), target,
        [this](uint64_t progress, uint64_t total) { reports_.emplace_back(progress, total); });
  }

  // Has to be declared before server_, whose constructor takes the certificate and key files from
  // it: members are built in the order of declaration.
  testsupport::TestCa ca_;
  testsupport::LocalServer server_;
  testsupport::TempDir dir_;
  std::vector<std::pair<uint64_t, uint64_t>> reports_;
  std::string savedCaPem_;
};

TEST_F(UrlDownloadTest, WritesTheFileAndEndsWithAFullReport) {
  EXPECT_EQ(Download("/file", dir_.File("out")), platform::kDownloadOk);
  EXPECT_EQ(testsupport::ReadFileBytes(dir_.File("out")), std::string(200000, 'f'));
  // Stops the test on an empty list, since back() needs an element.
  ASSERT_FALSE(reports_.empty());
  EXPECT_EQ(reports_.back(), std::make_pair(uint64_t{200000}, uint64_t{200000}));
}

// A failed download neither leaves a partial file nor spoils a file of the same name, and tells
// what failed.
TEST_F(UrlDownloadTest, FailuresLeaveTheTargetAsItWasAndSayWhy) {
  using platform::TransferFailure;
  const std::string target = dir_.File("out");
  testsupport::WriteFileBytes(target, "earlier");
  struct Case {
    const char* name;
    std::string url;
    std::string target;
    TransferFailure kind;
    std::string detail;  // a part of libcurl's or the system's words
  };
  const std::vector<Case> cases = {
      {"an error status", server_.Url("/error"), target, TransferFailure::kNetwork, "500"},
      {"no address", "", target, TransferFailure::kNetwork, "no address"},
      {"a folder that does not exist", server_.Url("/file"), dir_.File("missing-dir/out"),
       TransferFailure::kTargetNotWritten, "No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::TransferError error{TransferFailure::kTooSlow, "left from before"};
    EXPECT_EQ(platform::UrlDownloadToFile(c.url, c.target, {}, &error), platform::kDownloadFailed);
    EXPECT_EQ(error.kind, c.kind);
    EXPECT_THAT(error.detail, ::testing::HasSubstr(c.detail));
  }
  platform::SetExtraCaPem("");  // the test CA is no longer trusted
  platform::TransferError error;
  EXPECT_EQ(platform::UrlDownloadToFile(server_.Url("/file"), target, {}, &error),
            platform::kDownloadFailed);
  EXPECT_EQ(error.kind, TransferFailure::kNetwork);
  EXPECT_THAT(error.detail, ::testing::HasSubstr("certificate"));

  EXPECT_EQ(testsupport::ReadFileBytes(target), "earlier");
  EXPECT_EQ(testsupport::ReadFileBytes(target + ".part"), "");
}

TEST_F(UrlDownloadTest, SuccessClearsTheErrorItIsGiven) {
  platform::TransferError error{platform::TransferFailure::kNetwork, "left from before"};
  EXPECT_EQ(platform::UrlDownloadToFile(server_.Url("/file"), dir_.File("out"), {}, &error),
            platform::kDownloadOk);
  EXPECT_EQ(error.kind, platform::TransferFailure::kNone);
}

}  // namespace
