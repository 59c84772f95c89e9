// An axis-aligned rectangle: origin at its bottom-left corner, y up.
// Plain data: any thread.
#pragma once

#include <algorithm>

#include "math/Size.h"
#include "math/Vec2.h"

namespace cocos2d {

// Width and height are expected not to be negative: the maximum edges are plain sums, and with a
// negative size containsPoint finds no point.
class Rect {
 public:
  Vec2 origin;
  Size size;

  static const Rect ZERO;

  constexpr Rect() = default;
  constexpr Rect(float x, float y, float w, float h) : origin(x, y), size(w, h) {}
  Rect(const Vec2& o, const Size& s) : origin(o), size(s) {}

  void setRect(float x, float y, float w, float h) { origin.set(x, y); size.setSize(w, h); }
  float getMinX() const { return origin.x; }
  float getMidX() const { return origin.x + size.width / 2; }
  float getMaxX() const { return origin.x + size.width; }
  float getMinY() const { return origin.y; }
  float getMidY() const { return origin.y + size.height / 2; }
  float getMaxY() const { return origin.y + size.height; }
  bool equals(const Rect& r) const { return origin == r.origin && size == r.size; }
  bool operator==(const Rect& r) const { return equals(r); }
  // All four edges belong to the rectangle, so a point on an edge shared by two neighbours is in
  // both.
  bool containsPoint(const Vec2& p) const {
    return p.x >= getMinX() && p.x <= getMaxX() && p.y >= getMinY() && p.y <= getMaxY();
  }
  // True unless a gap separates the two on some axis. Touching edges count: (0, 0, 10, 10) meets
  // (10, 0, 5, 5), though their intersection is empty.
  bool intersectsRect(const Rect& r) const {
    return !(getMaxX() < r.getMinX() || r.getMaxX() < getMinX() || getMaxY() < r.getMinY() ||
             r.getMaxY() < getMinY());
  }
  // The smallest box around both, with any gap between them. An empty rectangle still counts by
  // its position: ZERO united with (5, 5, 1, 1) gives (0, 0, 6, 6).
  Rect unionWithRect(const Rect& r) const {
    float x0 = std::min(getMinX(), r.getMinX()), y0 = std::min(getMinY(), r.getMinY());
    float x1 = std::max(getMaxX(), r.getMaxX()), y1 = std::max(getMaxY(), r.getMaxY());
    return Rect(x0, y0, x1 - x0, y1 - y0);
  }
  // The overlap of two rectangles; an empty rectangle when they do not meet.
  Rect intersection(const Rect& r) const {
    float x0 = std::max(getMinX(), r.getMinX()), y0 = std::max(getMinY(), r.getMinY());
    float x1 = std::min(getMaxX(), r.getMaxX()), y1 = std::min(getMaxY(), r.getMaxY());
    // The empty result keeps the computed corner, so test its size rather than comparing with
    // ZERO.
    if (x1 <= x0 || y1 <= y0) return Rect(x0, y0, 0, 0);
    return Rect(x0, y0, x1 - x0, y1 - y0);
  }
};

}  // namespace cocos2d
