/*
 * Times one parse of a generated list of 1,000 courses together with a count and a separate path
 * lookup for each name, so slow lookups show up as well as slow parsing.
 */
#include <benchmark/benchmark.h>

#include <string>

#include "weblib/json_document.h"

namespace {

// A project page's course list with 1,000 courses, as the platform sends it.
const std::string& CourseList() {
  static const std::string text = [] {
    std::string t = R"({"code":200,"data":{"data":[)";
    for (int i = 0; i < 1000; ++i) {
      if (i > 0) t += ",";
      t += R"({"id":)" + std::to_string(100000 + i) + R"(,"name":"继续医学教育课程第)" +
           std::to_string(i + 1) + R"(讲","courseFieldID":")" + std::to_string(i) +
           R"(","qlrCourseState":{"courseState":1,"practiseScore":null}})";
    }
    return t + "]}}";
  }();
  return text;
}

void BM_ParseCountAndReadEveryName(benchmark::State& state) {
  for (auto _ : state) {
    weblib::JsonDocument doc;
    doc.Parse(CourseList());
    const int64_t count = doc.Count("data.data");
    for (int64_t i = 0; i < count; ++i) {
      // Each lookup starts from the document root, for example data.data[999].name for the last
      // course.
      benchmark::DoNotOptimize(doc.GetText("data.data[" + std::to_string(i) + "].name"));
    }
    // A different count would mean a different number of lookups, and a time that cannot be
    // compared.
    if (count != 1000) state.SkipWithError("the course list did not parse");
  }
}
BENCHMARK(BM_ParseCountAndReadEveryName)->Unit(benchmark::kMillisecond);

}  // namespace
