/*
 * Checks how WaitPumping turns an amount and a unit into the milliseconds that the fast clock
 * records.
 */
#include "appcore/waits.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "context_fixture.h"

namespace autostudy::test {
namespace {

TEST(WaitPumping, WaitsAmountTimesUnit) {
  struct Case {
    int64_t amount;
    int unit;
    int64_t milliseconds;
  };
  // Units 0 to 3 are milliseconds, seconds, minutes and hours: 3 in unit 2 is 3 * 60000 = 180000.
  // Unit 9 counts as milliseconds, a negative amount as 0, and an overflow stops at INT64_MAX.
  const std::vector<Case> cases = {
      {5000, 0, 5000}, {2, 1, 2000}, {3, 2, 180000}, {2, 3, 7200000},
      {0, 1, 0},       {-5, 1, 0},   {7, 9, 7},      {INT64_MAX, 3, INT64_MAX}};
  auto clock = std::make_shared<FastClock>();
  AppContext context(TestSettings(), "/opt/prog", clock);
  for (const Case& c : cases) {
    EXPECT_TRUE(WaitPumping(context, c.amount, static_cast<TimeUnit>(c.unit)));
    EXPECT_EQ(clock->Waits().back(), std::chrono::milliseconds(c.milliseconds))
        << c.amount << " in unit " << c.unit;
  }
}

}  // namespace
}  // namespace autostudy::test
