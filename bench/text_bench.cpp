#include <benchmark/benchmark.h>

#include "weblib/text.h"

namespace {

// 10 MB of mixed ASCII and double-byte text with the markers at the very end.
const std::string& LargeText() {
  static const std::string text = [] {
    std::string t;
    t.reserve(10 * 1024 * 1024 + 64);
    while (t.size() < 10 * 1024 * 1024) t += "课程 course=42&name=学习资料;";
    t += "\"version\":\"1.1.4\"";
    return t;
  }();
  return text;
}

void BM_FindText10MB(benchmark::State& state) {
  const std::string& text = LargeText();
  for (auto _ : state) benchmark::DoNotOptimize(weblib::FindText(text, "\"version\""));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * text.size());
}
BENCHMARK(BM_FindText10MB)->Unit(benchmark::kMillisecond);

void BM_TextBetween10MB(benchmark::State& state) {
  const std::string& text = LargeText();
  for (auto _ : state) {
    benchmark::DoNotOptimize(weblib::TextBetween(text, "#引号version#引号:#引号", "#引号"));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * text.size());
}
BENCHMARK(BM_TextBetween10MB)->Unit(benchmark::kMillisecond);

}  // namespace
