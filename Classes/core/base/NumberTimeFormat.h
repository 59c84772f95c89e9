// Numbers and calendar times as the screens and records print them. No state
// of their own; any thread (local time follows the process's time zone).
#pragma once

#include <cstdint>
#include <string>

// "%02d" when width is 2, else "%d".
std::string formatInt(int value, int width);
// "%02u" when width is 2, else "%u".
std::string formatUInt(unsigned value, int width);
// "%.2f" when precision is 2, else "%f".
std::string formatFloat(float value, int precision);
// Local time now as "YYYY-MM-DD hh:mm:ss".
std::string getCurrentDateTimeString();
// value / 10^digits as local "YYYY-MM-DD hh:mm:ss"; with withFraction the
// remainder follows (" %03d" for digits 3, " %06d" for 6, " %d" otherwise,
// nothing for 0). digits is held to 0..18 (10^19 does not fit 64 bits).
std::string formatTimestamp(int64_t value, int digits, bool withFraction);
