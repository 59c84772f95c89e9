// Draws into the window (or an off-screen surface): filled and textured
// quads under a node's transform, clip rectangles, render targets.
// UI thread only; SDL stays behind the pimpl.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/ccTypes.h"
#include "math/AffineTransform.h"
#include "math/Rect.h"

namespace cocos2d {

class Texture2D;
class Image;

class Renderer {
 public:
  struct Impl;

  // Something visible changed: the next frame must be drawn.
  static void invalidate() { ++revision_; }
  static uint64_t revision() { return revision_; }

  explicit Renderer(std::unique_ptr<Impl> impl);
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  // Design space -> target pixels: px = offX + x * scaleX, py = height - (offY + y * scaleY).
  void setViewport(float scaleX, float scaleY, float offsetX, float offsetY);
  // The window took a new size (or, off-screen, the surface is made anew at
  // it); false leaves the old target in force.
  bool resizeTarget(int width, int height);

  void beginFrame(const Color4B& clear);
  void endFrame();

  void fillRect(const AffineTransform& transform, const Rect& rect, const Color4B& color);
  // Draws the texture's region src (texture pixels, y down from the top-left)
  // onto dst (node space) under transform, tinted by color.
  void drawTexture(Texture2D* texture, const Rect& src, const AffineTransform& transform,
                   const Rect& dst, const Color4B& color, const BlendFunc& blend = BlendFunc::ALPHA_NON_PREMULTIPLIED);
  // Nine-slice: the insets (texture pixels: left, top, right, bottom) keep
  // their size; the rest stretches over dst. Zero insets mean the centre third.
  void drawTexture9(Texture2D* texture, const Rect& capInsets, const AffineTransform& transform,
                    const Rect& dst, const Color4B& color);

  // Clipping to a node-space rectangle (its bounding box on the target),
  // intersected with the clip already in force.
  void pushClip(const AffineTransform& transform, const Rect& rect);
  void popClip();

  // Draws into a texture created by makeTargetTexture until popTarget.
  bool pushTarget(Texture2D* target, const Color4B& clear);
  void popTarget();

  // The pixels of the current target as RGBA.
  bool readPixels(Image* out);
  int targetWidth() const;
  int targetHeight() const;

  Impl* impl() { return impl_.get(); }

 private:
  // Upright RGBA pictures on a headless surface; false when not taken.
  bool drawDirect(Texture2D* texture, const Rect& src, const AffineTransform& transform, const Rect& dst,
                  const Color4B& color, const BlendFunc& blend);

  static inline uint64_t revision_ = 1;
  std::unique_ptr<Impl> impl_;
};

}  // namespace cocos2d
