// Header normalisation, the header list, Set-Cookie extraction and the cookie merge.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "weblib/cookies.h"
#include "weblib/header_list.h"
#include "weblib/http_client.h"
#include "weblib/text.h"

// Checks rules that must hold for any bytes. The order of the Consume calls defines how an input
// is split, so changing it gives saved inputs a different meaning.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  std::string oldCookies = input.ConsumeRandomLengthString(256);
  const std::string name = input.ConsumeRandomLengthString(32);
  const std::string value = input.ConsumeRandomLengthString(32);
  const std::string headers = input.ConsumeRemainingBytesAsString();

  const std::string normalized = weblib::NormalizeHeaderText(headers);
  for (const std::string& line : weblib::SplitText(normalized, "\r\n")) {
    // Every line kept has a colon, found by the same rule as the name and value.
    FUZZ_CHECK(weblib::FindText(line, ":") > 0);
    // The results are dropped; these calls only have to survive any line.
    weblib::HeaderName(line);
    weblib::HeaderValue(line);
  }
  // Normalising text that is already normalised must change nothing.
  FUZZ_CHECK(weblib::NormalizeHeaderText(normalized) == normalized);

  weblib::HeaderList list;
  list.Add(name, value);
  list.Add(value, name);
  const std::string listText = list.ToHeaderText();
  // Only the first entry is checked, as a prefix, so how the swapped second one is written stays
  // open.
  FUZZ_CHECK(listText.starts_with(name + ": " + value + "\r\n"));

  const std::string setCookies = weblib::ExtractSetCookies(weblib::SplitText(headers, "\r\n"));
  const std::string merged = weblib::MergeCookies(oldCookies, setCookies);
  // oldCookies is read after the call, so the merge's result must equal what its first argument
  // holds by then.
  FUZZ_CHECK(merged == oldCookies);
  for (const std::string& item : weblib::SplitText(merged, "; ")) weblib::CookieName(item);
  return 0;
}
