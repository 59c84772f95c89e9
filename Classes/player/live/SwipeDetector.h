// Reads a one-finger swipe on the live picture as a pan-tilt direction: the
// first move of a touch that covers more than 10 points decides, and only
// it (y grows upwards). A value type the screen feeds; UI thread only.
#pragma once

class SwipeDetector {
 public:
  // What the camera is told: the swipe's direction, nothing more.
  enum Direction { kNone = 0, kDown = 1, kUp = 2, kLeft = 3, kRight = 4 };
  static constexpr float kMinMove = 10.f;

  void begin();
  // One move event's change since the previous position.
  void move(float dx, float dy);
  // The finger lifts: the direction of a swipe (kNone for none); the
  // detector is ready for the next touch.
  Direction end();
  static Direction directionOf(float dx, float dy);

 private:
  bool decided_ = false;
  Direction direction_ = kNone;
};
