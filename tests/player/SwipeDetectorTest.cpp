#include "player/live/SwipeDetector.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Move {
  float dx, dy;
};

TEST(SwipeDetector, TheFirstMoveOverTenPointsDecides) {
  struct Case {
    const char* name;
    std::vector<Move> moves;
    SwipeDetector::Direction expected;
  };
  const Case cases[] = {
      {"slow drag, every move 10 points or less", {{10, 0}, {10, 0}, {6, 8}, {10, 0}}, SwipeDetector::kNone},
      {"11 points right", {{11, 0}}, SwipeDetector::kRight},
      {"11 points left", {{-11, 0}}, SwipeDetector::kLeft},
      {"11 points up", {{0, 11}}, SwipeDetector::kUp},
      {"11 points down", {{0, -11}}, SwipeDetector::kDown},
      {"diagonal, equal change", {{20, 20}}, SwipeDetector::kNone},
      {"only the first long move counts", {{3, 0}, {0, -30}, {40, 0}}, SwipeDetector::kDown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SwipeDetector swipe;
    swipe.begin();
    for (const Move& m : c.moves) swipe.move(m.dx, m.dy);
    EXPECT_EQ(swipe.end(), c.expected);
    // The next touch starts afresh.
    EXPECT_EQ(swipe.end(), SwipeDetector::kNone);
  }
}

}  // namespace
