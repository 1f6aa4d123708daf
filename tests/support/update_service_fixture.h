#pragma once

// A fake update service for the suites of the update check and the updater: a local HTTPS server
// trusted through the test CA for the length of a test, the answer it gives, and a publisher key
// pair. A suite adds its routes in its SetUp after this SetUp, then starts server_.

#include <gtest/gtest.h>

#include <mutex>
#include <string>

#include "local_server.h"
#include "platform/codepage.h"
#include "platform/tls_trust.h"
#include "signing_keys.h"

namespace testsupport {

// One product's section of the service's answer (GBK).
inline std::string Section(const std::string& title, const std::string& json) {
  return "--" + title + "开始--" + json + "--" + title + "结束--";
}

class UpdateServiceTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { publisher_ = testsigning::GenerateKeyPair(); }

  UpdateServiceTest() : server_(ca_.ServerCertFile(), ca_.ServerKeyFile()) {}

  void SetUp() override {
    ASSERT_TRUE(ca_.Valid());
    savedCaPem_ = platform::ExtraCaPem();
    platform::SetExtraCaPem(ca_.CaPem());
  }

  void TearDown() override { platform::SetExtraCaPem(savedCaPem_); }

  // What the service answers from now on: a GBK text, served as UTF-8.
  void Answer(const std::string& gbkBody) {
    std::lock_guard lock(mutex_);
    answer_ = platform::GbkToUtf8(gbkBody);
  }
  // The answer as served; call with mutex_ held.
  const std::string& AnswerLocked() const { return answer_; }

  static inline testsigning::KeyPair publisher_;
  TestCa ca_;
  LocalServer server_;
  // Guards the answer and whatever the suite's routes record.
  std::mutex mutex_;

 private:
  std::string answer_;
  std::string savedCaPem_;
};

}  // namespace testsupport
