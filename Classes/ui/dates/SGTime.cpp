/*
 * Converts between epoch values, broken-down local time and display texts, and steps the date
 * fields by hand. The date fields and millis are separate state: setting from a text or timestamp
 * leaves millis alone, and the arithmetic moves it only on request, so getTimeMillis(), computed
 * from the fields, can differ from millis. Carries run upwards, from seconds through hours and
 * days to nextMonth(), which also moves the year.
 */
#include "ui/dates/SGTime.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "core/base/TextOps.h"
#include "ui/texts/LanguageManager.h"

namespace {

// Epoch values above this are milliseconds (year 2286 in seconds).
const int64_t kMillisThreshold = 10000000000LL;
// A 13-digit millisecond text keeps its first ten digits, the seconds.
const size_t kSecondsDigits = 10;
const size_t kMillisExtraDigits = 13;

const int kMonthNameBase = 69;       // text ids 70..81
const int kMonthShortNameBase = 93;  // text ids 94..105

// The sign is the reverse of the usual comparison: 3 against 5 gives 1.
int compareValues(int a, int b) { return a < b ? 1 : (a > b ? -1 : 0); }

}  // namespace

SGTime* SGTime::create() {
  SGTime* t = new SGTime();
  if (!t->init()) {
    delete t;
    return nullptr;
  }
  return t;
}

int64_t SGTime::currentTimeMillis() { return static_cast<int64_t>(time(nullptr)) * 1000; }

// January and February count as months 13 and 14 of the year before, which puts the leap day at
// the end of the counted year. For 1 January 2024 the sum is 1 + 26 + 8 + 2023 + 505 - 20 + 5 =
// 2548, a multiple of 7, so 0, Monday.
int SGTime::getWeekDay(int year, int month, int day) {
  if (month == 1 || month == 2) {
    year -= 1;
    month += 12;
  }
  int w = (day + 2 * month + (3 * month + 3) / 5 + year + year / 4 - year / 100 + year / 400) % 7;
  return w < 0 ? w + 7 : w;
}

bool SGTime::isLeapYear(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int SGTime::getDaysInMonth(int month, int year) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  if (month == 2 && isLeapYear(year)) return 29;
  return kDays[month - 1];
}

int SGTime::compareDate(const SGTime& a, const SGTime& b) {
  if (int c = compareValues(a.year, b.year)) return c;
  if (int c = compareValues(a.month, b.month)) return c;
  return compareValues(a.day, b.day);
}

int SGTime::compareMonth(const SGTime& a, const SGTime& b) {
  if (int c = compareValues(a.year, b.year)) return c;
  return compareValues(a.month, b.month);
}

void SGTime::copyTime(SGTime* dst, const SGTime& src) {
  if (!dst) return;
  dst->year = src.year;
  dst->month = src.month;
  dst->day = src.day;
  dst->hour = src.hour;
  dst->minute = src.minute;
  dst->second = src.second;
  dst->millis = src.millis;
  dst->ampm = src.ampm;
}

std::string SGTime::toTwoDigits(uint16_t n) {
  return n > 9 ? std::to_string(n) : "0" + std::to_string(n);
}

std::string SGTime::intToString(int value) { return std::to_string(value); }

std::string SGTime::int64ToString(int64_t value) { return std::to_string(value); }

std::string SGTime::getMonthName(int month) {
  if (month < 1 || month > 12) return "";
  return getLangString(kMonthNameBase + month);
}

std::string SGTime::getMonthShortName(int month) {
  if (month < 1 || month > 12) return "";
  return getLangString(kMonthShortNameBase + month);
}

std::vector<std::string> SGTime::split(const std::string& text, const std::string& delimiter) {
  return splitString(text, delimiter);
}

// Leaves the fields as they were when the conversion fails. It touches neither millis nor ampm, so
// callers that need those set them themselves.
void SGTime::setFromEpochSeconds(int64_t seconds) {
  time_t t = static_cast<time_t>(seconds);
  struct tm local;
  if (!localtime_r(&t, &local)) return;
  year = static_cast<uint16_t>(local.tm_year + 1900);
  month = static_cast<uint16_t>(local.tm_mon + 1);
  day = static_cast<uint16_t>(local.tm_mday);
  hour = static_cast<uint16_t>(local.tm_hour);
  minute = static_cast<uint16_t>(local.tm_min);
  second = static_cast<uint16_t>(local.tm_sec);
}

bool SGTime::init() {
  time_t now = time(nullptr);
  millis = static_cast<int64_t>(now) * 1000;
  setFromEpochSeconds(now);
  ampm = hour < 12 ? 1 : 2;
  return true;
}

// Text with no leading number parses as 0 and gives the start of the epoch; the result is true
// even then.
bool SGTime::initWithString(const std::string& text) {
  std::string digits = text;
  // erase() stops at the end of the string, so the count of 13 just drops the tail: 1700000000123
  // becomes 1700000000.
  if (digits.size() >= kMillisExtraDigits) digits.erase(kSecondsDigits, kMillisExtraDigits);
  // 64-bit: a 32-bit parse stops working in 2038.
  setFromEpochSeconds(strtoll(digits.c_str(), nullptr, 10));
  ampm = hour < 12 ? 1 : 2;
  return true;
}

// ampm keeps its old value here; getTime12String() works it out anew before using it.
void SGTime::setTimestamp(int64_t value) {
  setFromEpochSeconds(value > kMillisThreshold ? value / 1000 : value);
}

void SGTime::initWithDateString(const std::string& text) {
  std::vector<std::string> parts = splitString(text, "T");
  // With no second part nothing changes at all. With one, the time is zeroed even if the date part
  // is too short to be read.
  if (parts.size() < 2) return;
  std::vector<std::string> date = splitString(parts[0], "-");
  if (date.size() >= 3) {
    year = static_cast<uint16_t>(atoi(date[0].c_str()));
    month = static_cast<uint16_t>(atoi(date[1].c_str()));
    day = static_cast<uint16_t>(atoi(date[2].c_str()));
  }
  hour = 0;
  minute = 0;
  second = 0;
}

// mktime() normalises a day past the month's end, so 31 April counts as 1 May; it works on a local
// copy, and the fields keep their values.
int64_t SGTime::getTimeSeconds() const {
  struct tm local = {};
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_sec = second;
  // The C library decides daylight saving for the date itself: today's flag
  // would put every date across a change an hour off.
  local.tm_isdst = -1;
  return static_cast<int64_t>(mktime(&local));
}

int64_t SGTime::getTimeMillis() const { return getTimeSeconds() * 1000; }

std::string SGTime::getYearString() const { return std::to_string(year); }
std::string SGTime::getShortYearString() const { return toTwoDigits(year % 100); }
std::string SGTime::getMonthString() const { return toTwoDigits(month); }
std::string SGTime::getDayString() const { return toTwoDigits(day); }
std::string SGTime::getHourString() const { return toTwoDigits(hour); }
std::string SGTime::getMinuteString() const { return toTwoDigits(minute); }
std::string SGTime::getSecondString() const { return toTwoDigits(second); }
std::string SGTime::getMonthNameString() const { return getMonthName(month); }
int SGTime::getDaysOfMonth() const { return getDaysInMonth(month, year); }
int SGTime::getWeekDayOfDate() const { return getWeekDay(year, month, day); }

std::string SGTime::getDateString() const {
  return getYearString() + "-" + getMonthString() + "-" + getDayString();
}

std::string SGTime::getTimeString() const { return getHourString() + ":" + getMinuteString(); }

std::string SGTime::toDateTimeString() const {
  return getMonthString() + "/" + getDayString() + "/" + getShortYearString() + " " +
         getHourString() + ":" + getMinuteString() + ":" + getSecondString();
}

std::string SGTime::getTime12String() {
  ampm = hour > 11 ? 2 : 1;
  if (ampm == 1) return getHourString() + ":" + getMinuteString() + " AM";
  // Noon is handled apart, since 12 - 12 would show as 00.
  if (hour == 12) return "12:" + getMinuteString() + " PM";
  return toTwoDigits(static_cast<uint16_t>(hour - 12)) + ":" + getMinuteString() + " PM";
}

// --- Arithmetic ----------------------------------------------------------------

void SGTime::nextMonth() {
  if (month < 12) {
    month += 1;
  } else {
    year += 1;
    month = 1;
  }
}

void SGTime::previousMonth() {
  if (month > 1) {
    month -= 1;
  } else {
    year -= 1;
    month = 12;
  }
}

// The overshoot is worked out before the month moves, while days still belongs to the old month:
// 30 April becomes 1 May, and an unclamped 31 April becomes 2 May.
void SGTime::nextDay() {
  int days = getDaysInMonth(month, year);
  if (day + 1 <= days) {
    day += 1;
  } else {
    day = static_cast<uint16_t>(day - days + 1);
    nextMonth();
  }
}

// 23:59:50 plus 20 seconds: 70 passes 60, the minute is already 59, so the hour and the day carry
// and the result is 00:00:10 on the next day.
void SGTime::addSeconds(unsigned n, bool moveMillis) {
  if (second + n < 60) {
    second = static_cast<uint16_t>(second + n);
  } else {
    if (minute < 59) {
      minute += 1;
    } else {
      // Passes false because millis gets its share below; moving it here too would add a whole
      // extra hour.
      addHours(1, false);
      minute = 0;
    }
    second = static_cast<uint16_t>(second + n - 60);
  }
  if (moveMillis) millis += static_cast<int64_t>(n) * 1000;
}

void SGTime::addHours(unsigned n, bool moveMillis) {
  if (hour + n < 24) {
    hour = static_cast<uint16_t>(hour + n);
  } else {
    hour = static_cast<uint16_t>(hour + n - 24);
    nextDay();
  }
  if (moveMillis) millis += static_cast<int64_t>(n) * 3600000;
}

// 25 January plus 10 gives 35, less the 31 days of January: 4 February. Only one month length is
// taken off, hence the bound on n.
void SGTime::addDays(unsigned n, bool moveMillis) {
  unsigned sum = day + n;
  unsigned days = static_cast<unsigned>(getDaysInMonth(month, year));
  if (sum > days) {
    day = static_cast<uint16_t>(sum - days);
    nextMonth();
  } else {
    day = static_cast<uint16_t>(sum);
  }
  if (moveMillis) millis += static_cast<int64_t>(n) * 86400000;
}

void SGTime::subtractDays(unsigned n, bool moveMillis) {
  if (n < day) {
    day = static_cast<uint16_t>(day - n);
  } else {
    // The month steps back first because the length needed is that of the earlier month: 5 March
    // 2024 less 10 days is 29 + 5 - 10, 24 February. When n equals day, the result is the last day
    // of that month.
    previousMonth();
    day = static_cast<uint16_t>(getDaysInMonth(month, year) + day - n);
  }
  if (moveMillis) millis -= static_cast<int64_t>(n) * 86400000;
}

// November plus 3 is 14, so February of the next year. With n at most 11 the sum stays below 24;
// 24 itself would give month 0.
void SGTime::addMonths(unsigned n, bool moveMillis) {
  int64_t before = moveMillis ? getTimeMillis() : 0;
  if (month + n <= 12) {
    month = static_cast<uint16_t>(month + n);
  } else {
    year += 1;
    month = static_cast<uint16_t>((month + n) % 12);
  }
  // The difference of two epoch values takes in month lengths and clock changes. As the day is not
  // clamped, 31 March plus one month is read as 1 May, and millis moves to match.
  if (moveMillis) millis += getTimeMillis() - before;
}

void SGTime::subtractMonths(unsigned n, bool moveMillis) {
  int64_t before = moveMillis ? getTimeMillis() : 0;
  if (n < month) {
    month = static_cast<uint16_t>(month - n);
  } else {
    year -= 1;
    // March less 5 gives 12 - 2, October of the year before; when n equals month the result is
    // December.
    month = static_cast<uint16_t>(12 - (n - month) % 12);
  }
  if (moveMillis) millis += getTimeMillis() - before;
}
