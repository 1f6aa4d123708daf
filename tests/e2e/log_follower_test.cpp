#include "demo/driver/log_follower.h"

#include <gtest/gtest.h>

namespace autostudy::driver {
namespace {

using Lines = std::vector<std::string>;

TEST(LogFollowerTest, LinesAddedOnTopComeBackOldestFirst) {
  LogFollower follower;
  EXPECT_EQ(follower.NewLines(""), Lines{});
  EXPECT_EQ(follower.NewLines(" [ 10:00:00 ] a\r\n"), Lines{" [ 10:00:00 ] a"});
  EXPECT_EQ(follower.NewLines(" [ 10:00:02 ] c\r\n [ 10:00:01 ] b\r\n [ 10:00:00 ] a\r\n"),
            (Lines{" [ 10:00:01 ] b", " [ 10:00:02 ] c"}));
  EXPECT_EQ(follower.NewLines(" [ 10:00:02 ] c\r\n [ 10:00:01 ] b\r\n [ 10:00:00 ] a\r\n"),
            Lines{});
}

// The study task replaces the whole box by a status text without a line break, then lines go
// on top of it again.
TEST(LogFollowerTest, ReplacedTextIsNewInFullWithLinesOnTopOfIt) {
  LogFollower follower;
  follower.NewLines(" [ 10:00:00 ] a\r\n");
  EXPECT_EQ(follower.NewLines("status"), Lines{"status"});
  EXPECT_EQ(follower.NewLines(" [ 10:00:05 ] d\r\nstatus"), Lines{" [ 10:00:05 ] d"});
  // Replaced and grown again between two looks: the replacement first, then what followed.
  EXPECT_EQ(follower.NewLines(" [ 10:00:09 ] f\r\nnext"), (Lines{"next", " [ 10:00:09 ] f"}));
  EXPECT_EQ(follower.NewLines(""), Lines{});
}

}  // namespace
}  // namespace autostudy::driver
