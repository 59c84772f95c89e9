// A width and height in design units (value type). Plain data: any thread.
#pragma once

#include "math/Vec2.h"

namespace cocos2d {

class Size {
 public:
  float width = 0.0f;
  float height = 0.0f;

  static const Size ZERO;

  constexpr Size() = default;
  constexpr Size(float w, float h) : width(w), height(h) {}
  // Explicit, while the conversion to Vec2 below is implicit: a Size passes where a Vec2 is
  // wanted, but not the reverse.
  explicit Size(const Vec2& v) : width(v.x), height(v.y) {}

  void setSize(float w, float h) { width = w; height = h; }
  // Compares exactly, without tolerance, so sizes reached by different arithmetic may differ.
  bool equals(const Size& o) const { return width == o.width && height == o.height; }
  bool operator==(const Size& o) const { return equals(o); }
  bool operator!=(const Size& o) const { return !equals(o); }
  Size operator+(const Size& o) const { return {width + o.width, height + o.height}; }
  // Does not clamp: a larger o gives negative sides.
  Size operator-(const Size& o) const { return {width - o.width, height - o.height}; }
  Size operator*(float s) const { return {width * s, height * s}; }
  // s must not be zero; nothing here checks it.
  Size operator/(float s) const { return {width / s, height / s}; }
  operator Vec2() const { return Vec2(width, height); }
};

}  // namespace cocos2d
