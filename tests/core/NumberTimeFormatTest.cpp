#include "core/base/NumberTimeFormat.h"

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>

#include <gtest/gtest.h>

namespace {

void setTimeZone(const char* tz) {
  setenv("TZ", tz, 1);
  tzset();
}

}  // namespace

TEST(NumberTimeFormat, FormatsNumbersByWidthAndPrecision) {
  EXPECT_EQ(formatInt(7, 2), "07");
  EXPECT_EQ(formatInt(7, 3), "7");
  EXPECT_EQ(formatInt(-5, 2), "-5");
  EXPECT_EQ(formatInt(123, 2), "123");
  EXPECT_EQ(formatUInt(7, 2), "07");
  EXPECT_EQ(formatUInt(4000000000u, 0), "4000000000");
  EXPECT_EQ(formatFloat(2.5f, 1), "2.500000");
  EXPECT_EQ(formatFloat(2.5f, 2), "2.50");
}

TEST(NumberTimeFormat, FormatTimestampSplitsSecondsAndFraction) {
  setTimeZone("UTC");
  // 2018-09-16 12:34:56 UTC
  const int64_t seconds = 1537101296;
  EXPECT_EQ(formatTimestamp(seconds, 0, true), "2018-09-16 12:34:56");
  EXPECT_EQ(formatTimestamp(seconds * 1000 + 123, 3, true), "2018-09-16 12:34:56 123");
  EXPECT_EQ(formatTimestamp(seconds * 1000 + 7, 3, true), "2018-09-16 12:34:56 007");
  EXPECT_EQ(formatTimestamp(seconds * 1000 + 7, 3, false), "2018-09-16 12:34:56");
  EXPECT_EQ(formatTimestamp(seconds * 1000000 + 42, 6, true), "2018-09-16 12:34:56 000042");
  EXPECT_EQ(formatTimestamp(seconds * 100 + 5, 2, true), "2018-09-16 12:34:56 5");
  // Negative values keep the sign in the fraction.
  EXPECT_EQ(formatTimestamp(-1500, 3, true), "1969-12-31 23:59:59 -500");
}

TEST(NumberTimeFormat, FormatTimestampBoundsTheDivisor) {
  setTimeZone("UTC");
  // 10^19 does not fit a signed 64-bit value: the digits stop at 18.
  EXPECT_EQ(formatTimestamp(INT64_MAX, 40, false), formatTimestamp(INT64_MAX, 18, false));
  EXPECT_EQ(formatTimestamp(INT64_MAX, 18, false), "1970-01-01 00:00:09");
  EXPECT_EQ(formatTimestamp(1537101296, -3, true), "2018-09-16 12:34:56");
}

TEST(NumberTimeFormat, CurrentDateTimeHasTheFixedShape) {
  std::string now = getCurrentDateTimeString();
  ASSERT_EQ(now.size(), 19u);
  EXPECT_EQ(now[4], '-');
  EXPECT_EQ(now[10], ' ');
  EXPECT_EQ(now[13], ':');
}
