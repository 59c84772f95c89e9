// The program raises its soft descriptor limit to the hard one at start.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include "DescriptorLimit.h"

namespace {

TEST(DescriptorLimit, TheSoftLimitIsRaisedToTheHardOne) {
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  rlimit low = saved;
  low.rlim_cur = 256;
  if (low.rlim_max < 256 || low.rlim_max == RLIM_INFINITY) GTEST_SKIP() << "hard limit " << low.rlim_max;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
  EXPECT_EQ(DescriptorLimit::soft(), 256u);
  const bool raised = DescriptorLimit::raiseToHard();
  const uint64_t soft = DescriptorLimit::soft();
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
  EXPECT_TRUE(raised);
  EXPECT_EQ(soft, static_cast<uint64_t>(saved.rlim_max));
}

}  // namespace
