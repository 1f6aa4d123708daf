#pragma once

// What the automation suites share: a context wired to the fake browser and the fast clock, the
// log as a list of messages, and response bodies as the kit delivers them.

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "appcore/app_context.h"
#include "automation/course_capture.h"
#include "fake_browser.h"
#include "fast_clock.h"
#include "log_messages.h"
#include "platform/utf8_literal.h"
#include "settings/settings.h"
#include "weblib/text.h"

namespace autostudy::test {

inline constexpr char kSite[] = "http://site.test/";

using platform::Utf8;

// A body as the kit hands it over: Base64 of the UTF-8 bytes.
inline std::string KitBody(std::u8string_view utf8) {
  return weblib::Base64Encode(Utf8(utf8));
}

// A context whose browser is a fake and whose waits are fast, with the capture registered as
// the response handler. Created on the heap and never freed: the task and the monitor run on
// detached threads that hold the context, as in the program, and may outlive a test.
struct Harness {
  std::shared_ptr<FastClock> clock = std::make_shared<FastClock>();
  std::shared_ptr<FakeBrowser> browser = std::make_shared<FakeBrowser>();
  AppContext* context = nullptr;
};

inline Harness& NewHarness() {
  Settings settings;
  settings.siteAddress = kSite;
  auto* harness = new Harness;
  harness->context = new AppContext(settings, "/tmp", harness->clock);
  harness->context->browser.Reset(harness->browser);
  AppContext* context = harness->context;
  harness->browser->SetResponseHandler(
      [context](int value, const std::string& address, const std::string& request,
                const std::string& headers, const std::string& body) {
        OnResourceResponse(*context, value, address, request, headers, body);
        return 0;
      });
  return *harness;
}

// Texts that any thread may add and the test reads, in order.
class TextRecord {
 public:
  void Add(const std::string& text) {
    std::lock_guard lock(mutex_);
    texts_.push_back(text);
  }
  // Adds text unless it repeats the last one.
  void AddChange(const std::string& text) {
    std::lock_guard lock(mutex_);
    if (texts_.empty() || texts_.back() != text) texts_.push_back(text);
  }
  std::vector<std::string> Texts() const {
    std::lock_guard lock(mutex_);
    return texts_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> texts_;
};

// The desktop notifications that the automation asks for. The record is shared with the
// context's entry point, since detached threads that hold the context may outlive the test.
inline std::shared_ptr<TextRecord> RecordNotices(AppContext& context) {
  auto record = std::make_shared<TextRecord>();
  context.services.notifyUser = [record](const std::string& text) { record->Add(text); };
  return record;
}

// Polls until condition holds; false after a generous deadline, so a fault fails the test
// instead of hanging it.
inline bool WaitUntil(const std::function<bool()>& condition,
                      std::chrono::seconds deadline = std::chrono::seconds(30)) {
  auto end = std::chrono::steady_clock::now() + deadline;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}

}  // namespace autostudy::test
