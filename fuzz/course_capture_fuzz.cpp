// The response capture with any address and body, as the browser kit would deliver them.

#include <fuzzer/FuzzedDataProvider.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "appcore/app_context.h"
#include "appcore/clock.h"
#include "automation/course_capture.h"
#include "weblib/text.h"

namespace {

class NoWaitClock : public autostudy::Clock {
 public:
  void Wait(std::chrono::milliseconds) override {}
  void PumpPendingInput() override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  const std::string address = input.ConsumeRandomLengthString(512);
  // Mostly well-formed Base64 bodies, so the capture reads their contents.
  const bool encode = input.ConsumeBool();
  const std::string body = input.ConsumeRemainingBytesAsString();
  autostudy::AppContext context(autostudy::Settings{}, "/nonexistent",
                                std::make_shared<NoWaitClock>());
  autostudy::OnResourceResponse(context, 0, address, "", "",
                                encode ? weblib::Base64Encode(body) : body);
  autostudy::DecodeResponseBody(body);
  return 0;
}
