// The JSON document over any text: parse it, then read its names, values and counts, from the
// root and from a member path given by the first line of the input.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "weblib/json_document.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string_view path;
  if (size_t newline = input.find('\n'); newline != std::string_view::npos && newline < 64) {
    path = input.substr(0, newline);
    input.remove_prefix(newline + 1);
  }
  weblib::JsonDocument document;
  document.Parse(input);
  document.ToText();
  for (std::string_view where : {std::string_view(), path}) {
    std::vector<std::string> names;
    int64_t count = document.MemberNames(names, where);
    FUZZ_CHECK(count == static_cast<int64_t>(names.size()));
    for (const std::string& name : names) {
      document.GetText(name);
      document.TypeOf(name);
    }
    document.GetText(where, true);
    document.Exists(where);
    document.GetNumber(where);
    int64_t items = document.Count(where);
    FUZZ_CHECK(items >= 0);
    if (items > 0) document.GetItemText(items - 1, where, true);
    std::vector<std::string> leaves;
    FUZZ_CHECK(document.LeafValues(leaves, where, true) == static_cast<int64_t>(leaves.size()));
  }
  return 0;
}
