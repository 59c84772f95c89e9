// A point or direction in the engine's y-up design space (value type).
// Plain data: any thread.
#pragma once

#include <cmath>

namespace cocos2d {

class Vec2 {
 public:
  float x = 0.0f;
  float y = 0.0f;

  static const Vec2 ZERO;
  static const Vec2 ANCHOR_MIDDLE;
  static const Vec2 ANCHOR_BOTTOM_LEFT;
  static const Vec2 ANCHOR_TOP_LEFT;
  static const Vec2 ANCHOR_BOTTOM_RIGHT;
  static const Vec2 ANCHOR_TOP_RIGHT;
  static const Vec2 ANCHOR_MIDDLE_LEFT;
  static const Vec2 ANCHOR_MIDDLE_RIGHT;
  static const Vec2 ANCHOR_MIDDLE_TOP;
  static const Vec2 ANCHOR_MIDDLE_BOTTOM;

  constexpr Vec2() = default;
  constexpr Vec2(float xx, float yy) : x(xx), y(yy) {}

  void set(float xx, float yy) { x = xx; y = yy; }
  bool isZero() const { return x == 0.0f && y == 0.0f; }
  float length() const { return std::sqrt(x * x + y * y); }
  // Skips the square root, so compare it with a squared radius: (3, 4) gives 25 here and 5 from
  // length().
  float lengthSquared() const { return x * x + y * y; }
  float distance(const Vec2& o) const { return (*this - o).length(); }
  float getDistance(const Vec2& o) const { return distance(o); }
  float dot(const Vec2& o) const { return x * o.x + y * o.y; }
  // Exact comparison, the same test as operator==; results of float arithmetic usually need
  // fuzzyEquals instead.
  bool equals(const Vec2& o) const { return x == o.x && y == o.y; }
  // Checks each axis on its own, so the tolerance is a square and not a circle: with var 1, (0, 0)
  // and (1, 1) match although they lie about 1.41 apart. The bound itself counts as equal.
  bool fuzzyEquals(const Vec2& o, float var) const {
    return std::fabs(x - o.x) <= var && std::fabs(y - o.y) <= var;
  }
  // Divides by the length, so (3, 4) becomes (0.6, 0.8). A zero vector comes back unchanged,
  // because 0 / 0 would give NaN.
  Vec2 getNormalized() const {
    float l = length();
    return l == 0.0f ? *this : Vec2(x / l, y / l);
  }

  Vec2 operator+(const Vec2& o) const { return {x + o.x, y + o.y}; }
  Vec2 operator-(const Vec2& o) const { return {x - o.x, y - o.y}; }
  Vec2 operator-() const { return {-x, -y}; }
  Vec2 operator*(float s) const { return {x * s, y * s}; }
  Vec2 operator/(float s) const { return {x / s, y / s}; }
  Vec2& operator+=(const Vec2& o) { x += o.x; y += o.y; return *this; }
  Vec2& operator-=(const Vec2& o) { x -= o.x; y -= o.y; return *this; }
  Vec2& operator*=(float s) { x *= s; y *= s; return *this; }
  bool operator==(const Vec2& o) const { return x == o.x && y == o.y; }
  bool operator!=(const Vec2& o) const { return !(*this == o); }
};

// Lets the scalar stand on the left, as in 2.0f * v.
inline Vec2 operator*(float s, const Vec2& v) { return v * s; }

using Point = Vec2;

}  // namespace cocos2d
