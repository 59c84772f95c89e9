// A 2-D affine map [a c tx; b d ty] from a node's space to its parent's (or
// the world's). Plain data: any thread.
#pragma once

#include "math/Rect.h"
#include "math/Vec2.h"

namespace cocos2d {

class AffineTransform {
 public:
  float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

  static const AffineTransform IDENTITY;

  Vec2 apply(const Vec2& p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
  // this after other: first other, then this.
  AffineTransform concat(const AffineTransform& inner) const;
  AffineTransform invert() const;
  // The bounding box of a rectangle under this map.
  Rect applyRect(const Rect& r) const;
  bool isIdentity() const { return a == 1 && b == 0 && c == 0 && d == 1 && tx == 0 && ty == 0; }
};

}  // namespace cocos2d
