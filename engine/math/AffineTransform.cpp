/*
 * Composes and inverts affine maps and finds the box around a mapped rectangle.
 */
#include "math/AffineTransform.h"

#include <algorithm>

namespace cocos2d {

const AffineTransform AffineTransform::IDENTITY{};

AffineTransform AffineTransform::concat(const AffineTransform& in) const {
  AffineTransform r;
  r.a = a * in.a + c * in.b;
  r.b = b * in.a + d * in.b;
  r.c = a * in.c + c * in.d;
  r.d = b * in.c + d * in.d;
  // The inner offset passes through this map first: scale 2 with tx 10 over an inner tx of 5 gives
  // 20.
  r.tx = a * in.tx + c * in.ty + tx;
  r.ty = b * in.tx + d * in.ty + ty;
  return r;
}

AffineTransform AffineTransform::invert() const {
  float det = a * d - b * c;
  // A map that flattens the plane has no inverse; the all-zero result sends every point to the
  // origin.
  if (det == 0.0f) return AffineTransform{0, 0, 0, 0, 0, 0};
  float inv = 1.0f / det;
  AffineTransform r;
  r.a = d * inv;
  r.b = -b * inv;
  r.c = -c * inv;
  r.d = a * inv;
  r.tx = (c * ty - d * tx) * inv;
  r.ty = (b * tx - a * ty) * inv;
  return r;
}

// Rotation can make any corner the outermost, so all four are mapped.
Rect AffineTransform::applyRect(const Rect& r) const {
  Vec2 p[4] = {apply({r.getMinX(), r.getMinY()}), apply({r.getMaxX(), r.getMinY()}),
               apply({r.getMinX(), r.getMaxY()}), apply({r.getMaxX(), r.getMaxY()})};
  float x0 = p[0].x, x1 = p[0].x, y0 = p[0].y, y1 = p[0].y;
  for (const Vec2& q : p) {
    x0 = std::min(x0, q.x);
    x1 = std::max(x1, q.x);
    y0 = std::min(y0, q.y);
    y1 = std::max(y1, q.y);
  }
  return Rect(x0, y0, x1 - x0, y1 - y0);
}

}  // namespace cocos2d
