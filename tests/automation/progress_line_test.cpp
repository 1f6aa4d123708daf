#include "automation/progress_line.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

namespace autostudy {
namespace {

TEST(ReadProgressLineTest, NeedsBothPercentagesAsNumbers) {
  struct Case {
    std::string text;
    std::optional<std::pair<int64_t, int64_t>> expected;
  };
  const Case cases[] = {
      {"达标要求：90%  当前进度：40%", std::pair<int64_t, int64_t>{90, 40}},
      {"达标要求：80%，已学习：100%", std::pair<int64_t, int64_t>{80, 100}},
      {"达标要求： 60%，已学习：7.5%", std::pair<int64_t, int64_t>{60, 7}},
      // The figure is the first number before the percent sign, wherever the wording puts it.
      {"达标要求：观看进度达到90%，当前进度：92.5%", std::pair<int64_t, int64_t>{90, 92}},
      {"达标要求：需90%（含）以上，当前进度：约3%", std::pair<int64_t, int64_t>{90, 3}},
      {"达标要求：-5%，已学习：+7%", std::pair<int64_t, int64_t>{-5, 7}},
      {"达标要求：90 %，已学习：45.9 %", std::pair<int64_t, int64_t>{90, 45}},
      // A template shown until the page's data arrives is no reading, whatever its wording.
      {"达标要求：--%  当前进度：--%", std::nullopt},
      {"学时要求：--% 已学习：--%", std::nullopt},
      {"达标要求：90%  当前进度：--%", std::nullopt},
      {"达标要求：x%，已学习：7%", std::nullopt},
      {"达标要求：约%，已学习：7%", std::nullopt},
      {"达标要求：90%", std::nullopt},
      {"", std::nullopt},
      {"<html>502 Bad Gateway</html>", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto reading = ReadProgressLine(c.text);
    ASSERT_EQ(reading.has_value(), c.expected.has_value()) << c.text;
    if (!reading) continue;
    EXPECT_EQ(reading->target, c.expected->first) << c.text;
    EXPECT_EQ(reading->reached, c.expected->second) << c.text;
  }
}

}  // namespace
}  // namespace autostudy
