// The arithmetic of a number wheel: an inclusive integer range stepped with
// wrap-around, the two-digit label form and the snap of a strip of equal
// cells. Plain value with no widgets; any thread.
#pragma once

#include <string>

class WheelRange {
 public:
  WheelRange() = default;
  WheelRange(int minimum, int maximum) : minimum_(minimum), maximum_(maximum) {}

  int minimum() const { return minimum_; }
  int maximum() const { return maximum_; }
  // 0 for a range that was never set (maximum below minimum).
  int count() const { return maximum_ >= minimum_ ? maximum_ - minimum_ + 1 : 0; }

  // The k-th value before / after v, going round at the ends. A value
  // outside the range steps from where it is; an empty range keeps v.
  int previous(int v, int k) const;
  int next(int v, int k) const;

  // "07", "59": a leading zero below 10.
  static std::string label(int value);
  // The number a label shows; an empty or non-numeric label reads as 0
  // (labels of a wheel that was never loaded are empty).
  static int parseLabel(const std::string& text);

  // One third of the wheel, whole units, never below 1 so that a wheel too
  // small for three cells still snaps.
  static int cellHeight(float wheelHeight);
  // How far the strip at y must move so that its whole-unit part lands on
  // the nearest cell boundary counted from the upper bound; the fraction
  // of y stays. Result in [-cell/2, cell/2].
  static int settleOffset(float upperBound, float y, int cell);

 private:
  int wrap(long value) const;

  int minimum_ = 0;
  int maximum_ = -1;
};
