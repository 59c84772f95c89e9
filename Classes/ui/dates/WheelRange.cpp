/*
 * Steps values round an inclusive range, converts them to and from label text, and works out the
 * snap of a strip.
 */
#include "ui/dates/WheelRange.h"

#include <cstdlib>

// The range must not be empty, which both callers check, or this would divide by zero. Adding n
// mends the negative remainder: in 1..24, three before 2 is -1, then offset 22, then 23.
int WheelRange::wrap(long value) const {
  long n = count();
  long offset = ((value - minimum_) % n + n) % n;
  return static_cast<int>(minimum_ + offset);
}

int WheelRange::previous(int v, int k) const {
  if (count() == 0) return v;
  if (v - k >= minimum_) return v - k;
  return wrap(static_cast<long>(v) - k);
}

int WheelRange::next(int v, int k) const {
  if (count() == 0) return v;
  if (v + k <= maximum_) return v + k;
  return wrap(static_cast<long>(v) + k);
}

std::string WheelRange::label(int value) {
  if (value >= 0 && value < 10) return "0" + std::to_string(value);
  return std::to_string(value);
}

int WheelRange::parseLabel(const std::string& text) {
  // strtol stops at the first non-digit and gives 0 for nothing, as atoi
  // does, without throwing on an empty label.
  return static_cast<int>(std::strtol(text.c_str(), nullptr, 10));
}

int WheelRange::cellHeight(float wheelHeight) {
  int c = static_cast<int>(wheelHeight / 3);
  return c < 1 ? 1 : c;
}

// The remainder is brought to the shorter way: bound 5000, y 130 and cell 100 leave 70, which
// becomes -30.
int WheelRange::settleOffset(float upperBound, float y, int cell) {
  if (cell < 1) cell = 1;
  long r = (static_cast<long>(upperBound) - static_cast<long>(y)) % cell;
  if (r > cell / 2.0) r -= cell;
  if (r < -cell / 2.0) r += cell;
  return static_cast<int>(r);
}
