// The update service's answer as the updater reads it: the product's section, its JSON fields,
// the version's use in a file name, and the progress position of any byte counts.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "updateprotocol/update_protocol.h"
#include "updater/updater.h"
#include "weblib/json_document.h"
#include "weblib/text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  const uint64_t progress = input.ConsumeIntegral<uint64_t>();
  const uint64_t total = input.ConsumeIntegral<uint64_t>();
  const int position = updater::ProgressPosition(progress, total);
  FUZZ_CHECK(position >= 0 && position <= 1000);

  const std::string title = input.ConsumeRandomLengthString(16);
  const std::string answer = input.ConsumeRemainingBytesAsString();
  const std::string section = updateclient::ProductSection(answer, title);
  FUZZ_CHECK(section.size() <= answer.size());
  weblib::JsonDocument document;
  document.Parse(section);
  document.GetText("url");
  document.GetText("content");
  const std::string version = document.GetText("version");
  if (updater::IsUsableVersionText(version)) {
    FUZZ_CHECK(weblib::FindText(version, "..") < 0 && weblib::FindText(version, "/") < 0);
  }
  return 0;
}
