#pragma once

// A context of its own for each test, with the fake browser standing in for the kit's objects
// where a test asks for it.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "appcore/app_context.h"
#include "fake_browser.h"
#include "fast_clock.h"
#include "log_messages.h"

namespace autostudy::test {

inline const std::string kSite = "http://site.test/";

inline Settings TestSettings() {
  Settings settings;
  settings.siteAddress = kSite;
  settings.updateServiceBase = "https://update.test/";
  return settings;
}

class ContextTest : public ::testing::Test {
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
