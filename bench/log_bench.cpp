// Adding log lines must cost the same per line however long the log has grown: the total for
// 100,000 lines should be about ten times that for 10,000.

#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>
#include <string>

#include "appcore/activity_log.h"
#include "appcore/app_context.h"
#include "fast_clock.h"

namespace {

void BM_AddLogLine(benchmark::State& state) {
  const auto lines = state.range(0);
  for (auto _ : state) {
    state.PauseTiming();
    auto context = std::make_unique<autostudy::AppContext>(
        autostudy::Settings{}, "/opt/prog", std::make_shared<autostudy::test::FastClock>());
    // As with the window open: every change notifies, and the changes pile up for the view.
    std::atomic<int> notifications{0};
    context->window.SetChangeListener(
        [&] { notifications.fetch_add(1, std::memory_order_relaxed); });
    state.ResumeTiming();
    for (int64_t i = 0; i < lines; ++i) {
      autostudy::AddLogLine(*context, "任务正在执行中...请耐心等待,可点击.中止任务");
    }
    state.PauseTiming();
    benchmark::DoNotOptimize(context->window.TakeLogChanges());
    context.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * lines);
  state.SetComplexityN(lines);
}
BENCHMARK(BM_AddLogLine)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace
