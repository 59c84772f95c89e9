#include <cstdlib>
#include <ctime>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/TempDir.h"
#include "ui/dates/SGTime.h"

namespace {

void useTimeZone(const std::string& tz) {
  setenv("TZ", tz.c_str(), 1);
  tzset();
}

SGTime dateTime(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
  SGTime t;
  t.year = static_cast<uint16_t>(y);
  t.month = static_cast<uint16_t>(mo);
  t.day = static_cast<uint16_t>(d);
  t.hour = static_cast<uint16_t>(h);
  t.minute = static_cast<uint16_t>(mi);
  t.second = static_cast<uint16_t>(s);
  return t;
}

std::string fields(const SGTime& t) {
  char buf[64];
  snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour,
           t.minute, t.second);
  return buf;
}

// Epoch seconds on both sides of daylight-saving changes (Europe: last
// Sunday of March and October, 01:00 UTC; US: second Sunday of March, first
// of November), at the 2038 limit of 32 bits and beyond.
const int64_t kEpochs[] = {
    0,          951782400,  1521939600 - 1, 1521939600, 1521939600 + 3600, 1540688400 - 1,
    1540688400, 1540688400 + 1800, 1541311200, 1552201200, 1537101296, 1546300799,
    2147483647, 2147483648LL, 4102444800LL, 1700000000,
};

// Local wall times well away from any change hour, across the year.
struct Wall {
  int y, mo, d, h, mi, s;
};
const Wall kWalls[] = {
    {2018, 1, 15, 12, 0, 0},  {2018, 3, 24, 12, 30, 5}, {2018, 3, 26, 12, 30, 5},
    {2018, 7, 1, 23, 59, 59}, {2018, 10, 27, 8, 0, 0},  {2018, 10, 29, 8, 0, 0},
    {2018, 12, 31, 23, 0, 0}, {2000, 2, 29, 6, 7, 8},   {2040, 6, 15, 10, 0, 0},
    {2100, 1, 1, 0, 0, 1},
};

// Python's datetime with zoneinfo, the reference nobody here wrote: for each
// epoch the local fields, for each wall time its epoch.
std::vector<std::string> pythonReference(const std::string& tz) {
  std::ostringstream script;
  script << "import datetime,zoneinfo\n"
         << "z=zoneinfo.ZoneInfo('" << tz << "')\n";
  script << "for e in [";
  for (int64_t e : kEpochs) script << e << ",";
  script << "]:\n  print(datetime.datetime.fromtimestamp(e, z).strftime('%Y-%m-%d %H:%M:%S'))\n";
  script << "for w in [";
  for (const Wall& w : kWalls) {
    script << "(" << w.y << "," << w.mo << "," << w.d << "," << w.h << "," << w.mi << "," << w.s
           << "),";
  }
  script << "]:\n  print(int(datetime.datetime(*w, tzinfo=z).timestamp()))\n";
  testsupport::TempDir dir;
  EXPECT_TRUE(testsupport::writeFile(dir.file("ref.py"), script.str()));
  std::string out;
  EXPECT_EQ(testsupport::runCommand(testsupport::python3() + " " + dir.file("ref.py"), &out), 0);
  std::vector<std::string> lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace

class SGTimeZones : public ::testing::TestWithParam<std::string> {};

TEST_P(SGTimeZones, AgreesWithPythonDatetime) {
  const std::string tz = GetParam();
  useTimeZone(tz);
  std::vector<std::string> expected = pythonReference(tz);
  const size_t epochs = std::size(kEpochs);
  ASSERT_EQ(expected.size(), epochs + std::size(kWalls));
  for (size_t i = 0; i < epochs; ++i) {
    SGTime t;
    t.setTimestamp(kEpochs[i]);
    EXPECT_EQ(fields(t), expected[i]) << tz << " epoch " << kEpochs[i];
    SGTime fromText;
    EXPECT_TRUE(fromText.initWithString(std::to_string(kEpochs[i])));
    EXPECT_EQ(fields(fromText), expected[i]) << tz << " text " << kEpochs[i];
    // Back again: the wall time names one instant except inside a change.
    if (kEpochs[i] != 1540688400 - 1 && kEpochs[i] != 1540688400 &&
        kEpochs[i] != 1540688400 + 1800 && kEpochs[i] != 1541311200) {
      EXPECT_EQ(t.getTimeSeconds(), kEpochs[i]) << tz << " epoch " << kEpochs[i];
    }
  }
  for (size_t i = 0; i < std::size(kWalls); ++i) {
    const Wall& w = kWalls[i];
    SGTime t = dateTime(w.y, w.mo, w.d, w.h, w.mi, w.s);
    EXPECT_EQ(std::to_string(t.getTimeSeconds()), expected[epochs + i]) << tz << " " << fields(t);
    EXPECT_EQ(t.getTimeMillis(), t.getTimeSeconds() * 1000);
  }
}

INSTANTIATE_TEST_SUITE_P(Zones, SGTimeZones,
                         ::testing::Values("UTC", "Europe/Berlin", "America/New_York",
                                           "Asia/Tokyo", "Australia/Sydney", "Asia/Kolkata"),
                         [](const auto& info) {
                           std::string name = info.param;
                           for (char& c : name) if (c == '/') c = '_';
                           return name;
                         });

TEST(SGTime, InitSetsFieldsAndMillisFromOneInstant) {
  useTimeZone("Europe/Berlin");
  SGTime* t = SGTime::create();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->millis % 1000, 0);
  SGTime check;
  check.setTimestamp(t->millis);
  EXPECT_EQ(fields(check), fields(*t));
  EXPECT_EQ(t->ampm, t->hour < 12 ? 1 : 2);
  int64_t now = SGTime::currentTimeMillis();
  EXPECT_LE(now - t->millis, 2000);
  EXPECT_EQ(now % 1000, 0);
  delete t;
}

TEST(SGTime, TimestampsAboveTenBillionAreMilliseconds) {
  useTimeZone("UTC");
  SGTime t;
  t.setTimestamp(10000000000LL);
  EXPECT_EQ(t.year, 2286);
  t.setTimestamp(10000000001LL);
  EXPECT_EQ(fields(t), "1970-04-26 17:46:40");
  EXPECT_EQ(t.millis, 0);
  EXPECT_EQ(t.ampm, 0);

  SGTime a, b;
  a.initWithString("1537101296123");
  b.initWithString("1537101296");
  EXPECT_EQ(fields(a), "2018-09-16 12:34:56");
  EXPECT_EQ(fields(a), fields(b));
  EXPECT_EQ(a.ampm, 2);
  // After 2038: a 32-bit parse would fail here.
  a.initWithString("4102444800123");
  EXPECT_EQ(fields(a), "2100-01-01 00:00:00");
  EXPECT_EQ(a.ampm, 1);
  a.initWithString("junk");
  EXPECT_EQ(fields(a), "1970-01-01 00:00:00");
}

TEST(SGTime, DateStringsSetTheDateAtMidnight) {
  SGTime t = dateTime(2001, 2, 3, 4, 5, 6);
  t.millis = 77;
  t.initWithDateString("2018-09-16T12:34:56");
  EXPECT_EQ(fields(t), "2018-09-16 00:00:00");
  EXPECT_EQ(t.millis, 77);
  t = dateTime(2001, 2, 3, 4, 5, 6);
  t.initWithDateString("2018-09-16");
  EXPECT_EQ(fields(t), "2001-02-03 04:05:06");
  t.initWithDateString("2018-09T10:00");
  EXPECT_EQ(fields(t), "2001-02-03 00:00:00");
}

TEST(SGTime, WeekdaysMonthLengthsAndLeapYears) {
  EXPECT_EQ(SGTime::getWeekDay(2018, 9, 16), 6);
  EXPECT_EQ(SGTime::getWeekDay(2000, 1, 1), 5);
  EXPECT_EQ(SGTime::getWeekDay(2018, 1, 1), 0);
  EXPECT_EQ(SGTime::getWeekDay(2024, 2, 29), 3);
  EXPECT_EQ(dateTime(2018, 9, 16).getWeekDayOfDate(), 6);
  EXPECT_EQ(SGTime::getDaysInMonth(2, 2000), 29);
  EXPECT_EQ(SGTime::getDaysInMonth(2, 1900), 28);
  EXPECT_EQ(SGTime::getDaysInMonth(2, 2024), 29);
  EXPECT_EQ(SGTime::getDaysInMonth(2, 2019), 28);
  EXPECT_EQ(SGTime::getDaysInMonth(4, 2019), 30);
  EXPECT_EQ(SGTime::getDaysInMonth(12, 2019), 31);
  EXPECT_EQ(SGTime::getDaysInMonth(13, 2019), 0);
  EXPECT_EQ(SGTime::getDaysInMonth(0, 2019), 0);
  EXPECT_EQ(dateTime(2016, 2, 1).getDaysOfMonth(), 29);
}

TEST(SGTime, TextForms) {
  EXPECT_EQ(SGTime::toTwoDigits(0), "00");
  EXPECT_EQ(SGTime::toTwoDigits(9), "09");
  EXPECT_EQ(SGTime::toTwoDigits(10), "10");
  EXPECT_EQ(SGTime::toTwoDigits(123), "123");
  EXPECT_EQ(SGTime::intToString(-12), "-12");
  EXPECT_EQ(SGTime::int64ToString(4102444800123LL), "4102444800123");
  EXPECT_EQ(dateTime(2005, 1, 1).getShortYearString(), "05");
  EXPECT_EQ(dateTime(2018, 1, 1).getShortYearString(), "18");
  SGTime t = dateTime(2018, 9, 6, 7, 8, 9);
  EXPECT_EQ(t.toDateTimeString(), "09/06/18 07:08:09");
  EXPECT_EQ(t.getDateString(), "2018-09-06");
  EXPECT_EQ(t.getTimeString(), "07:08");
  EXPECT_EQ(t.getYearString(), "2018");
  EXPECT_EQ(t.getSecondString(), "09");
  EXPECT_EQ(t.getMonthNameString(), "September");
  EXPECT_EQ(SGTime::split("2018-09-16", "-"), (std::vector<std::string>{"2018", "09", "16"}));
}

TEST(SGTime, TwelveHourClock) {
  struct Case {
    int hour, minute;
    const char* text;
    uint16_t ampm;
  };
  const Case cases[] = {{0, 5, "00:05 AM", 1},   {11, 59, "11:59 AM", 1}, {12, 30, "12:30 PM", 2},
                        {13, 7, "01:07 PM", 2},  {23, 0, "11:00 PM", 2}};
  for (const Case& c : cases) {
    SGTime t = dateTime(2018, 1, 1, c.hour, c.minute);
    EXPECT_EQ(t.getTime12String(), c.text);
    EXPECT_EQ(t.ampm, c.ampm);
  }
}

TEST(SGTime, MonthNamesComeFromTheTextTable) {
  const char* full[] = {"January", "February", "March",     "April",   "May",      "June",
                        "July",    "August",   "September", "October", "November", "December"};
  const char* brief[] = {"Jan", "Feb", "Mar", "Apr", "May", "June",
                         "July", "Aug", "Sept", "Oct", "Nov", "Dec"};
  for (int m = 1; m <= 12; ++m) {
    EXPECT_EQ(SGTime::getMonthName(m), full[m - 1]);
    EXPECT_EQ(SGTime::getMonthShortName(m), brief[m - 1]);
  }
  EXPECT_EQ(SGTime::getMonthName(0), "");
  EXPECT_EQ(SGTime::getMonthName(13), "");
  EXPECT_EQ(SGTime::getMonthShortName(-1), "");
}

TEST(SGTime, CompareAndCopy) {
  SGTime a = dateTime(2018, 9, 16, 10);
  SGTime b = dateTime(2018, 9, 17, 1);
  EXPECT_EQ(SGTime::compareDate(a, b), 1);
  EXPECT_EQ(SGTime::compareDate(b, a), -1);
  EXPECT_EQ(SGTime::compareDate(a, dateTime(2018, 9, 16, 23)), 0);
  EXPECT_EQ(SGTime::compareMonth(a, b), 0);
  EXPECT_EQ(SGTime::compareMonth(a, dateTime(2017, 12, 31)), -1);
  EXPECT_EQ(SGTime::compareDate(dateTime(2017, 12, 31), a), 1);
  a.millis = 1234;
  a.ampm = 2;
  SGTime c;
  SGTime::copyTime(&c, a);
  EXPECT_EQ(fields(c), fields(a));
  EXPECT_EQ(c.millis, 1234);
  EXPECT_EQ(c.ampm, 2);
  SGTime::copyTime(nullptr, a);
}

TEST(SGTime, ArithmeticCarriesOnce) {
  SGTime t = dateTime(2018, 12, 31, 10);
  t.addDays(1, false);
  EXPECT_EQ(fields(t), "2019-01-01 10:00:00");
  t = dateTime(2016, 3, 1);
  t.subtractDays(1, false);
  EXPECT_EQ(fields(t), "2016-02-29 00:00:00");
  t = dateTime(2019, 1, 5);
  t.subtractDays(5, false);
  EXPECT_EQ(fields(t), "2018-12-31 00:00:00");
  t = dateTime(2019, 2, 28, 23, 15);
  t.addHours(1, false);
  EXPECT_EQ(fields(t), "2019-03-01 00:15:00");
  t = dateTime(2018, 12, 31, 23, 15);
  t.addHours(2, false);
  EXPECT_EQ(fields(t), "2019-01-01 01:15:00");
  t = dateTime(2018, 1, 1, 10, 59, 45);
  t.addSeconds(30, false);
  EXPECT_EQ(fields(t), "2018-01-01 11:00:15");
  t = dateTime(2018, 1, 31, 23, 59, 59);
  t.addSeconds(1, false);
  EXPECT_EQ(fields(t), "2018-02-01 00:00:00");
  t = dateTime(2018, 1, 1, 10, 20, 45);
  t.addSeconds(30, false);
  EXPECT_EQ(fields(t), "2018-01-01 10:21:15");

  t = dateTime(2018, 1, 31);
  t.addMonths(1, false);
  EXPECT_EQ(fields(t), "2018-02-31 00:00:00");
  t = dateTime(2018, 12, 15);
  t.addMonths(1, false);
  EXPECT_EQ(fields(t), "2019-01-15 00:00:00");
  t = dateTime(2019, 1, 15);
  t.subtractMonths(1, false);
  EXPECT_EQ(fields(t), "2018-12-15 00:00:00");
  t = dateTime(2019, 5, 15);
  t.subtractMonths(12, false);
  EXPECT_EQ(fields(t), "2018-05-15 00:00:00");
}

TEST(SGTime, ArithmeticMovesMillisWhenAsked) {
  useTimeZone("Europe/Berlin");
  SGTime t;
  t.setTimestamp(1540688400 - 7200);  // 2018-10-28 01:00 local, before the change
  t.millis = t.getTimeMillis();
  const int64_t start = t.millis;
  t.addSeconds(30, true);
  EXPECT_EQ(t.millis, start + 30000);
  t.addHours(1, true);
  EXPECT_EQ(t.millis, start + 30000 + 3600000);
  t.addDays(1, true);
  t.subtractDays(1, true);
  EXPECT_EQ(t.millis, start + 30000 + 3600000);
  t.addHours(1, false);
  EXPECT_EQ(t.millis, start + 30000 + 3600000);

  // Months move millis as far as the calendar moves: December to January
  // is 31 days.
  SGTime m = dateTime(2018, 12, 15, 12);
  m.millis = m.getTimeMillis();
  m.addMonths(1, true);
  EXPECT_EQ(m.millis, m.getTimeMillis());
  EXPECT_EQ(m.millis - dateTime(2018, 12, 15, 12).getTimeMillis(), 31LL * 86400000);
  m.subtractMonths(1, true);
  EXPECT_EQ(m.millis, dateTime(2018, 12, 15, 12).getTimeMillis());
}
