/*
 * Turns the moves of one touch into at most one direction, which move latches and end hands out
 * while clearing the state.
 */
#include "player/live/SwipeDetector.h"

#include <cmath>

void SwipeDetector::begin() {
  decided_ = false;
  direction_ = kNone;
}

void SwipeDetector::move(float dx, float dy) {
  // Moves are not summed: two of 6 points each decide nothing.
  if (decided_ || std::hypot(dx, dy) <= kMinMove) return;
  decided_ = true;
  direction_ = directionOf(dx, dy);
}

SwipeDetector::Direction SwipeDetector::end() {
  Direction d = direction_;
  begin();
  return d;
}

SwipeDetector::Direction SwipeDetector::directionOf(float dx, float dy) {
  float ax = std::fabs(dx), ay = std::fabs(dy);
  if (ax > ay) return dx > 0 ? kRight : kLeft;
  if (ay > ax) return dy > 0 ? kUp : kDown;
  return kNone;  // a diagonal says nothing
}
