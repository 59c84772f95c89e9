/*
 * Exercises LinuxLock through ScopedLock: mutual exclusion between threads, knowledge of the
 * holding thread, and the assertion that guards functions needing the lock.
 */
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/base/LinuxLock.h"
#include "core/base/ScopedLock.h"

TEST(LinuxLock, ScopedLockSerialisesThreads) {
  LinuxLock lock;
  // A plain long, so an update lost between threads would leave it short of 4 x 10000.
  long counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 10000; ++i) {
        ScopedLock guard(lock);
        ++counter;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(counter, 40000);
}

TEST(LinuxLock, KnowsItsHolder) {
  LinuxLock lock;
  EXPECT_FALSE(lock.isHeldByCurrentThread());
  {
    ScopedLock guard(lock);
    EXPECT_TRUE(lock.isHeldByCurrentThread());
    // Starts as true so that only the other thread's answer can make it false; join() ensures that
    // answer has arrived.
    bool seenByOther = true;
    std::thread([&] { seenByOther = lock.isHeldByCurrentThread(); }).join();
    EXPECT_FALSE(seenByOther);
  }
  EXPECT_FALSE(lock.isHeldByCurrentThread());
}

// A function documented to run under a lock stops a debug build the first
// time it is reached without it.
TEST(LinuxLockDeathTest, AssertHeldStopsADebugBuildWithoutTheLock) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  LinuxLock lock;
  EXPECT_DEBUG_DEATH(ORV_ASSERT_HELD(lock), "isHeldByCurrentThread");
  ScopedLock guard(lock);
  ORV_ASSERT_HELD(lock);
}
