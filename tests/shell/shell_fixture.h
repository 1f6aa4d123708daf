#pragma once

// A context of its own for each test, with the fake browser standing in for the kit's objects
// where a test asks for it, and the log read back as messages without their time stamps.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "fake_browser.h"
#include "fast_clock.h"
#include "shell/app_context.h"

namespace autostudy::test {

inline const std::string kSite = "http://site.test/";

inline Settings TestSettings() {
  Settings settings;
  settings.siteAddress = kSite;
  settings.updateServiceBase = "https://update.test/";
  return settings;
}

// The messages of the log box, newest first. Fails the test on a line without a time stamp.
inline std::vector<std::string> LogMessages(const AppContext& context) {
  static const std::regex line(R"( \[ \d\d:\d\d:\d\d \] ([^\r\n]*)\r\n)");
  const std::string text = context.window.LogText();
  std::vector<std::string> messages;
  size_t consumed = 0;
  for (std::sregex_iterator it(text.begin(), text.end(), line), end; it != end; ++it) {
    EXPECT_EQ(static_cast<size_t>(it->position()), consumed) << "unexpected text in the log";
    messages.push_back((*it)[1]);
    consumed = it->position() + it->length();
  }
  EXPECT_EQ(consumed, text.size()) << "unexpected text at the end of the log";
  return messages;
}

class ShellTest : public ::testing::Test {
 protected:
  // The kit has opened the fake as the browser and given it as its events object.
  void UseFakeBrowser() {
    context.browser.Reset(fakeBrowser);
    context.kitEvents.Reset(fakeBrowser);
  }

  std::shared_ptr<FakeBrowser> fakeBrowser = std::make_shared<FakeBrowser>();
  AppContext context{TestSettings(), "/opt/prog", std::make_shared<FastClock>()};
};

}  // namespace autostudy::test
