/*
 * Times a text search, a cut between two markers and a UTF-8 to GBK conversion, each on about 10
 * MB. The inputs are built before the timed loops, so only the calls themselves are measured.
 */
#include <benchmark/benchmark.h>

#include "platform/codepage.h"
#include "weblib/text.h"

namespace {

// 10 MB of mixed ASCII and double-byte text with the markers at the very end.
const std::string& LargeText() {
  static const std::string text = [] {
    std::string t;
    // The loop overshoots 10 MB by less than one phrase and the marker adds 17 bytes, so 64 spare
    // bytes avoid a reallocation.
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

// Response bodies reach the program as UTF-8; garbage must convert as fast as text.
void BM_Utf8ToGbk10MB(benchmark::State& state) {
  std::string utf8;
  if (state.range(0) == 0) {
    while (utf8.size() < 10 * 1024 * 1024)
      utf8 += reinterpret_cast<const char*>(u8"课程学习资料abc,");
  } else {
    // The byte 0xFF cannot occur in valid UTF-8, so every byte takes the converter's path for bad
    // input.
    utf8.assign(10 * 1024 * 1024, '\xFF');
  }
  for (auto _ : state) benchmark::DoNotOptimize(platform::Utf8ToGbk(utf8));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * utf8.size());
  state.SetLabel(state.range(0) == 0 ? "text" : "invalid bytes");
}
BENCHMARK(BM_Utf8ToGbk10MB)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
