// Who gives way when a LAN-facing server's waiting room is full.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "devicehost/net/WaitingLimits.h"

namespace {

struct Step {
  enum Kind { kAdmit, kRemove, kHeard } kind;
  uint64_t id;
  const char* address;
  std::vector<uint64_t> pushedOut;
};

void play(WaitingLimits& limits, const std::vector<Step>& steps) {
  for (const Step& step : steps) {
    switch (step.kind) {
      case Step::kAdmit:
        EXPECT_EQ(limits.admit(step.id, step.address), step.pushedOut) << "id " << step.id;
        EXPECT_LE(limits.size(), 4u);
        break;
      case Step::kRemove:
        limits.remove(step.id);
        break;
      case Step::kHeard:
        limits.heard(step.id);
        break;
    }
  }
}

TEST(WaitingLimits, TheOldestOfTheNewcomersAddressThenTheOldestOfAllGivesWay) {
  // Four in all, two per address; nobody has spoken.
  WaitingLimits limits(4, 2);
  play(limits, {
                   {Step::kAdmit, 1, "10.0.0.9", {}},
                   {Step::kAdmit, 2, "10.0.0.9", {}},
                   {Step::kAdmit, 3, "10.0.0.9", {1}},  // that address's oldest, though there is room
                   {Step::kAdmit, 4, "10.0.0.5", {}},
                   {Step::kAdmit, 5, "10.0.0.6", {}},   // 2, 3, 4, 5: full
                   {Step::kAdmit, 6, "10.0.0.7", {2}},  // the oldest of all
                   {Step::kRemove, 4, nullptr, {}},     // served: no longer waiting
                   {Step::kAdmit, 7, "10.0.0.5", {}},   // 3, 5, 6, 7
                   {Step::kAdmit, 8, "10.0.0.6", {3}},
                   {Step::kAdmit, 9, "10.0.0.6", {5}},  // full and its address too: only its own goes
               });
  EXPECT_EQ(limits.firstToGo(), 6u);
  for (uint64_t id : {6, 7, 8, 9, 42}) limits.remove(id);
  EXPECT_EQ(limits.size(), 0u);
  EXPECT_FALSE(limits.firstToGo().has_value());
}

// A client half way through its login (it has spoken) outlasts every silent
// newcomer: under a churn of strangers it is never the one to go while a
// silent one is there, by address or in all.
TEST(WaitingLimits, ThoseThatSpokeGiveWayOnlyAfterEverySilentOne) {
  WaitingLimits limits(4, 2);
  play(limits, {
                   {Step::kAdmit, 1, "10.0.0.1", {}},
                   {Step::kHeard, 1, nullptr, {}},      // the camera sent USER
                   {Step::kAdmit, 2, "10.0.0.2", {}},
                   {Step::kAdmit, 3, "10.0.0.3", {}},
                   {Step::kAdmit, 4, "10.0.0.4", {}},   // full
                   {Step::kAdmit, 5, "10.0.0.5", {2}},  // not 1, the oldest
                   {Step::kAdmit, 6, "10.0.0.6", {3}},
                   {Step::kAdmit, 7, "10.0.0.1", {4}},  // the camera's own address, within its share
                   {Step::kAdmit, 8, "10.0.0.1", {7}},  // its own silent one goes, not the camera
                   {Step::kHeard, 8, nullptr, {}},
                   {Step::kHeard, 5, nullptr, {}},
                   {Step::kHeard, 6, nullptr, {}},      // 1, 5, 6, 8 all spoke
                   {Step::kAdmit, 9, "10.0.0.9", {1}},  // then the oldest of them
                   {Step::kAdmit, 10, "10.0.0.9", {9}},  // 9 is silent: it goes before 5
               });
  EXPECT_EQ(limits.firstToGo(), 10u);
  limits.remove(10);
  EXPECT_EQ(limits.firstToGo(), 5u);
  limits.heard(42);  // unknown ids are fine
  EXPECT_EQ(limits.size(), 3u);
}

// With a grace time a newcomer pushes out only those past it; one that
// finds every place within its grace is turned away, unless its address
// stands higher than one of them (uploaded lately > never seen > wasted).
TEST(WaitingLimits, WithinTheirGraceOnlyALowerStandingGivesWay) {
  constexpr int kWasted = 0, kNew = 1, kKnown = 2;
  WaitingLimits limits(2, 2, 1000);
  struct Admit {
    uint64_t id;
    const char* address;
    int64_t nowMs;
    int standing;
    std::optional<std::vector<uint64_t>> pushedOut;
  } steps[] = {
      {1, "10.0.0.1", 0, kWasted, std::vector<uint64_t>{}},
      {2, "10.0.0.2", 0, kNew, std::vector<uint64_t>{}},     // full
      {3, "10.0.0.3", 999, kWasted, std::nullopt},           // all within their grace
      {4, "10.0.0.4", 999, kNew, std::vector<uint64_t>{1}},  // a wasted one gives way to a new one
      {5, "10.0.0.5", 999, kNew, std::nullopt},              // equals keep their grace
      {6, "10.0.0.6", 1000, kWasted, std::vector<uint64_t>{2}},  // 2 is past it now
      {7, "10.0.0.7", 1001, kKnown, std::vector<uint64_t>{6}},   // the lowest within its grace
      {8, "10.0.0.8", 1001, kKnown, std::vector<uint64_t>{4}},  // a new one gives way to a known one
      {9, "10.0.0.9", 1001, kKnown, std::nullopt},               // two known ones keep their grace
  };
  for (const Admit& a : steps) {
    EXPECT_EQ(limits.admitAt(a.id, a.address, a.nowMs, a.standing), a.pushedOut) << "id " << a.id;
    EXPECT_LE(limits.size(), 2u);
  }
  EXPECT_FALSE(limits.firstToGo(1500).has_value());
  EXPECT_EQ(limits.firstToGo(2001), 7u);
}

// With spare room lent, one address past its share is let in while the
// total has room (a recorder's channels at once), and those borrowed
// places go first, grace or not: to a newcomer of another address, to its
// own newcomer once the total is full, and to the owner's need for room.
// A place once borrowed is its address's own when an older one leaves.
TEST(WaitingLimits, PlacesBeyondAnAddresssShareAreLentWhileThereIsRoom) {
  WaitingLimits limits(4, 2, 1000);
  limits.lendSpareRoom(true);
  struct Admit {
    uint64_t id;
    const char* address;
    std::optional<std::vector<uint64_t>> pushedOut;
  } steps[] = {
      {1, "10.0.0.7", std::vector<uint64_t>{}},
      {2, "10.0.0.7", std::vector<uint64_t>{}},   // its share
      {3, "10.0.0.7", std::vector<uint64_t>{}},   // borrowed
      {4, "10.0.0.7", std::vector<uint64_t>{}},   // borrowed: full
      {5, "10.0.0.1", std::vector<uint64_t>{3}},  // the oldest borrowed, within its grace
      {6, "10.0.0.7", std::vector<uint64_t>{4}},  // its own borrowed one, the total being full
      {7, "10.0.0.2", std::vector<uint64_t>{6}},
      {8, "10.0.0.3", std::nullopt},              // 1, 2, 5, 7 are each within their share and grace
  };
  for (const Admit& a : steps) {
    EXPECT_EQ(limits.admitAt(a.id, a.address, 0, 1), a.pushedOut) << "id " << a.id;
    EXPECT_LE(limits.size(), 4u);
  }
  EXPECT_FALSE(limits.firstToGo(999).has_value());
  limits.remove(5);
  EXPECT_EQ(limits.admitAt(9, "10.0.0.7", 0, 1), std::vector<uint64_t>{});  // borrowed again
  limits.remove(1);  // 9 is now within its address's share
  EXPECT_FALSE(limits.firstToGo(999).has_value());
  EXPECT_EQ(limits.countFrom("10.0.0.7"), 2u);
}

}  // namespace
