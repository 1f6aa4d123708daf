// The capture of a large course list: Base64 decoding, the code-page conversion and the store.

#include <benchmark/benchmark.h>

#include <memory>

#include "appcore/app_context.h"
#include "automation/course_capture.h"
#include "settings/settings.h"
#include "weblib/text.h"

namespace {

class NoWaitClock final : public autostudy::Clock {
 public:
  void Wait(std::chrono::milliseconds) override {}
  void PumpPendingInput() override {}
};

void BM_CaptureCourseList(benchmark::State& state) {
  const size_t size = static_cast<size_t>(state.range(0));
  // A JSON course list with Chinese names, as the site sends it (UTF-8).
  const std::string entry = reinterpret_cast<const char*>(
      u8R"({"id":12345,"name":"课程名称示例","courseFieldID":"F1","qlrCourseState":{"courseState":1}},)");
  std::string json = R"({"data":{"list":[)";
  while (json.size() + entry.size() < size) json += entry;
  json += "{}]}}";
  const std::string body = weblib::Base64Encode(json);
  autostudy::AppContext context(autostudy::Settings{}, "/tmp", std::make_shared<NoWaitClock>());
  const std::string address =
      "http://api.test/listStudentProjCourseInfoAndStatus?userId=1&trainingId=2&page=1";
  for (auto _ : state) {
    autostudy::OnResourceResponse(context, 0, address, "", "", body);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(json.size()));
}
BENCHMARK(BM_CaptureCourseList)->Arg(10 << 20)->Unit(benchmark::kMillisecond);

}  // namespace
