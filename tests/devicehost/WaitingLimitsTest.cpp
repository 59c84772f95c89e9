// Who gives way when a LAN-facing server's waiting room is full.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devicehost/net/WaitingLimits.h"

namespace {

TEST(WaitingLimits, TheOldestOfTheNewcomersAddressThenTheOldestOfAllGivesWay) {
  struct Step {
    uint64_t id;
    const char* address;  // nullptr: remove id instead of admitting it
    std::vector<uint64_t> pushedOut;
  };
  // Four in all, two per address.
  const Step steps[] = {
      {1, "10.0.0.9", {}},
      {2, "10.0.0.9", {}},
      {3, "10.0.0.9", {1}},  // that address's oldest, though there is room
      {4, "10.0.0.5", {}},
      {5, "10.0.0.6", {}},   // 2, 3, 4, 5: full
      {6, "10.0.0.7", {2}},  // the oldest of all
      {4, nullptr, {}},      // served: no longer waiting
      {7, "10.0.0.5", {}},   // 3, 5, 6, 7
      {8, "10.0.0.6", {3}},
      {9, "10.0.0.6", {5}},  // full and its address too: only its own goes
  };
  WaitingLimits limits(4, 2);
  for (const Step& step : steps) {
    if (step.address == nullptr) {
      limits.remove(step.id);
      continue;
    }
    EXPECT_EQ(limits.admit(step.id, step.address), step.pushedOut) << "id " << step.id;
    EXPECT_LE(limits.size(), 4u);
  }
  EXPECT_EQ(limits.oldest(), 6u);
  for (uint64_t id : {6, 7, 8, 9, 42}) limits.remove(id);
  EXPECT_EQ(limits.size(), 0u);
  EXPECT_FALSE(limits.oldest().has_value());
}

}  // namespace
