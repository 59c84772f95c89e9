// A calendar value: broken-down local date and time beside an epoch value in
// milliseconds, with the screens' text forms and step-wise arithmetic. A plain
// value owned by one screen, widget or player at a time (no locking); the
// local-time conversions it uses are safe on any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class SGTime {
 public:
  SGTime() = default;
  virtual ~SGTime() = default;

  // A new value set to now (heap; the caller deletes it).
  static SGTime* create();
  // Now, in whole seconds x 1000.
  static int64_t currentTimeMillis();
  // 0 Monday .. 6 Sunday.
  static int getWeekDay(int year, int month, int day);
  // 0 for a month outside 1..12.
  static int getDaysInMonth(int month, int year);
  static bool isLeapYear(int year);
  // 1 when a is earlier, -1 when later, 0 when equal (by date / by month).
  static int compareDate(const SGTime& a, const SGTime& b);
  static int compareMonth(const SGTime& a, const SGTime& b);
  // The six date fields, millis and ampm; nothing when dst is null.
  static void copyTime(SGTime* dst, const SGTime& src);
  static std::string toTwoDigits(uint16_t n);
  static std::string intToString(int value);
  static std::string int64ToString(int64_t value);
  // Month names of the current language; "" outside 1..12.
  static std::string getMonthName(int month);
  static std::string getMonthShortName(int month);
  static std::vector<std::string> split(const std::string& text, const std::string& delimiter);

  // Now: millis and the date fields from one instant. Always true.
  virtual bool init();
  // Epoch seconds as decimal text (a 13-digit millisecond text keeps its
  // first ten digits); sets the date fields and ampm, not millis.
  virtual bool initWithString(const std::string& text);
  // Seconds, or milliseconds when above 10,000,000,000; date fields only.
  void setTimestamp(int64_t value);
  // "YYYY-MM-DDThh:mm:ss" gives that date at 00:00:00; date fields only.
  void initWithDateString(const std::string& text);

  // The date fields read as local time (daylight saving as of that date).
  int64_t getTimeMillis() const;
  int64_t getTimeSeconds() const;

  std::string getYearString() const;
  std::string getShortYearString() const;
  std::string getMonthString() const;
  std::string getDayString() const;
  std::string getHourString() const;
  std::string getMinuteString() const;
  std::string getSecondString() const;
  std::string getMonthNameString() const;
  int getDaysOfMonth() const;
  int getWeekDayOfDate() const;
  // "YYYY-MM-DD"
  std::string getDateString() const;
  // "hh:mm"
  std::string getTimeString() const;
  // "MM/DD/YY hh:mm:ss"
  std::string toDateTimeString() const;
  // "hh:mm AM" / "hh:mm PM" (12:xx is PM, 00:xx is AM); also sets ampm.
  std::string getTime12String();

  // Each moves the date fields with at most one carry into the next larger
  // field, so n stays within the stated bound; moveMillis moves millis too.
  void addSeconds(unsigned n, bool moveMillis);    // n < 60
  void addHours(unsigned n, bool moveMillis);      // n < 24
  void addDays(unsigned n, bool moveMillis);       // n <= days of the next month
  void subtractDays(unsigned n, bool moveMillis);  // n <= days of the previous month
  // The day is not clamped to the new month's length; with moveMillis,
  // millis moves by as much as the date fields' epoch value does.
  void addMonths(unsigned n, bool moveMillis);       // n <= 11
  void subtractMonths(unsigned n, bool moveMillis);  // n <= 12

  int64_t millis = 0;
  uint16_t year = 0;
  uint16_t month = 0;
  uint16_t day = 0;
  uint16_t hour = 0;
  uint16_t minute = 0;
  uint16_t second = 0;
  uint16_t ampm = 0;  // 1 AM, 2 PM, 0 not yet set

 private:
  void setFromEpochSeconds(int64_t seconds);
  void nextDay();
  void nextMonth();
  void previousMonth();
};
