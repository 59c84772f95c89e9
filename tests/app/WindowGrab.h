// The pixels of a part of an X server's screen, read over one connection
// kept for the server's life. Taking a picture by starting a capture program
// costs about half a second of processor time (most of it loading the
// program's libraries); the real-window roads take hundreds, so on a small
// machine the pictures, not the program under test, filled their time.
// The test's own thread.
#pragma once

#include <string>

#include "platform/Image.h"

struct xcb_connection_t;

class WindowGrab {
 public:
  WindowGrab() = default;
  ~WindowGrab();
  WindowGrab(const WindowGrab&) = delete;
  WindowGrab& operator=(const WindowGrab&) = delete;

  // Connects to display (":N"); false, with why, when it cannot or when its
  // screen is not 24-bit true colour in 32-bit pixels (what the roads start).
  bool open(const std::string& display, std::string* why);
  void close();

  // The screen's rectangle at (x, y), w by h, as opaque RGBA rows; false
  // when the rectangle is not on the screen or the server does not answer.
  bool grab(int x, int y, int w, int h, cocos2d::Image* out);

 private:
  xcb_connection_t* link_ = nullptr;
  unsigned root_ = 0;
  int redShift_ = 0, greenShift_ = 0, blueShift_ = 0;
};
