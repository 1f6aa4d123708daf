// The shared text rules: searches only match whole characters, and the helpers agree with
// each other on any bytes.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "weblib/text.h"

namespace {

// True when index (0-based) starts a GBK character of text.
bool OnBoundary(const std::string& text, size_t index) {
  // Walks from the start because a GBK trail byte can look like an ordinary character on its own.
  // If a two-byte character opens the text, index 1 fails, since the walk jumps from 0 to 2, and
  // index 2 passes.
  size_t i = 0;
  while (i < index) i += weblib::GbkCharLength(text, i);
  return i == index;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  const std::string pattern = input.ConsumeRandomLengthString(16);
  const std::string marker = input.ConsumeRandomLengthString(8);
  // Covers negative and zero starts as well as starts beyond the end of a short text.
  const int64_t start = input.ConsumeIntegralInRange<int64_t>(-2, 300);
  const bool ignoreCase = input.ConsumeBool();
  const std::string text = input.ConsumeRemainingBytesAsString();

  int64_t found = weblib::FindText(text, pattern, start, ignoreCase);
  // Positions count from 1 and 0 means no match, hence the found - 1 wherever a byte index is
  // needed.
  if (found > 0) {
    FUZZ_CHECK(found >= start);
    FUZZ_CHECK(static_cast<size_t>(found - 1 + pattern.size()) <= text.size());
    FUZZ_CHECK(OnBoundary(text, found - 1));
    // With ignoreCase the matched bytes may differ from the pattern in case, so they are compared
    // only without it.
    if (!ignoreCase) FUZZ_CHECK(text.compare(found - 1, pattern.size(), pattern) == 0);
  }
  int64_t last = weblib::FindLastText(text, pattern);
  // Forward and backward search must agree on whether there is a match at all.
  FUZZ_CHECK((last > 0) == (weblib::FindText(text, pattern) > 0));
  if (last > 0) FUZZ_CHECK(OnBoundary(text, last - 1));

  std::string joined;
  const auto pieces = weblib::SplitText(text, pattern);
  // For "a,b," split at "," the pieces a and b join to "a,b", which equals the text once the
  // separator is added.
  for (size_t i = 0; i < pieces.size(); ++i) joined += (i > 0 ? pattern : "") + pieces[i];
  // Only a trailing separator is lost by the split.
  if (!pattern.empty()) FUZZ_CHECK(joined == text || joined + pattern == text);
  if (!pattern.empty()) FUZZ_CHECK(weblib::ReplaceAll(text, pattern, pattern) == text);

  const std::string trimmed = weblib::TrimText(text);
  // Trimming may only cut at the ends, so the result is still one unbroken part of the text.
  FUZZ_CHECK(text.find(trimmed) != std::string::npos);
  FUZZ_CHECK(weblib::TrimText(trimmed) == trimmed);
  weblib::IntegerValue(text);
  weblib::ToLowerAscii(text);
  weblib::TextAfterLast(text, marker);
  weblib::TextBeforeFirst(text, marker);
  const std::string between = weblib::TextBetween(text, marker, pattern, start, ignoreCase);
  FUZZ_CHECK(between.size() <= text.size());

  FUZZ_CHECK(weblib::Base64Decode(weblib::Base64Encode(text)) == text);
  // Arbitrary text is rarely proper Base64; the call only has to return.
  weblib::Base64Decode(text);
  return 0;
}
