/*
 * Formats numbers and local times as text. The public functions choose a format and pass it to
 * printfText; both time functions share calendarText, which uses the system's local time zone.
 */
#include "core/base/NumberTimeFormat.h"

#include <cstdarg>
#include <cstdio>
#include <ctime>

namespace {

std::string printfText(const char* format, ...) __attribute__((format(printf, 1, 2)));

std::string printfText(const char* format, ...) {
  char buf[128];
  va_list args;
  va_start(args, format);
  int n = vsnprintf(buf, sizeof buf, format, args);
  va_end(args);
  if (n < 0) return "";
  // vsnprintf returns the length the full text would have had, so a longer text is cut to the 127
  // characters in buf.
  return std::string(buf, static_cast<size_t>(n) < sizeof buf ? static_cast<size_t>(n) : sizeof buf - 1);
}

std::string calendarText(time_t seconds) {
  struct tm t;
  if (!localtime_r(&seconds, &t)) return "";
  return printfText("%04d-%02d-%02d %02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                    t.tm_hour, t.tm_min, t.tm_sec);
}

}  // namespace

std::string formatInt(int value, int width) {
  // Only width 2 pads: 7 becomes "07", while 123 stays "123".
  return width == 2 ? printfText("%02d", value) : printfText("%d", value);
}

std::string formatUInt(unsigned value, int width) {
  return width == 2 ? printfText("%02u", value) : printfText("%u", value);
}

std::string formatFloat(float value, int precision) {
  return precision == 2 ? printfText("%.2f", static_cast<double>(value))
                        : printfText("%f", static_cast<double>(value));
}

std::string getCurrentDateTimeString() { return calendarText(time(nullptr)); }

std::string formatTimestamp(int64_t value, int digits, bool withFraction) {
  if (digits < 0) digits = 0;
  // 10^18 still fits an int64_t; 10^19 would overflow the divisor.
  if (digits > 18) digits = 18;
  int64_t divisor = 1;
  for (int i = 0; i < digits; ++i) divisor *= 10;
  // With digits 3, 1700000000005 splits into 1700000000 seconds and fraction 5, which is appended
  // as " 005".
  int64_t seconds = value / divisor;
  int64_t fraction = value % divisor;
  std::string text = calendarText(static_cast<time_t>(seconds));
  if (!withFraction || digits == 0) return text;
  if (digits == 3) return text + printfText(" %03lld", static_cast<long long>(fraction));
  if (digits == 6) return text + printfText(" %06lld", static_cast<long long>(fraction));
  return text + printfText(" %lld", static_cast<long long>(fraction));
}
