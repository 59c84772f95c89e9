/*
 * Turns drawing requests in node space into pixels on an SDL renderer, or straight onto a headless
 * surface where that is supported. A transform takes node points to design space, and the
 * viewport's scale and offset take them on to target pixels, where y runs the other way. Textures
 * try the direct surface first, then SDL's copy calls for upright and quarter-turned pictures,
 * then two textured triangles. Clips and bound render targets are stacks in the shared Impl, so
 * pushes and pops must be paired.
 */
#include "renderer/Renderer.h"

#include <algorithm>
#include <cmath>

#include "base/Log.h"
#include "platform/Image.h"
#include "platform/LeakCheckPause.h"
#include "renderer/Texture2D.h"
#include "renderer/internal/SdlRenderer.h"
#include "renderer/internal/SdlTexture.h"
#include "renderer/internal/SoftwareCanvas.h"

namespace cocos2d {

namespace {

SDL_Color sdlColor(const Color4B& c) { return SDL_Color{c.r, c.g, c.b, c.a}; }

// The factors are tested in order, and a destination of 1 adds whatever the source factor is. The
// pair 0 and 771 paints no colour but scales the target's colour and alpha by one minus the source
// alpha, so an opaque texel erases and a clear one changes nothing. Pairs not listed get ordinary
// alpha blending.
SDL_BlendMode blendMode(const BlendFunc& f) {
  if (f.src == 1 && f.dst == 0) return SDL_BLENDMODE_NONE;
  if (f.dst == 1) return SDL_BLENDMODE_ADD;
  if (f.src == 0 && f.dst == 771) {
    return SDL_ComposeCustomBlendMode(SDL_BLENDFACTOR_ZERO, SDL_BLENDFACTOR_ONE_MINUS_SRC_ALPHA,
                                      SDL_BLENDOPERATION_ADD, SDL_BLENDFACTOR_ZERO,
                                      SDL_BLENDFACTOR_ONE_MINUS_SRC_ALPHA, SDL_BLENDOPERATION_ADD);
  }
  return SDL_BLENDMODE_BLEND;
}

// An empty clip stays on the stack but pushClip does not pass it to SDL, so fillRect and
// drawTexture must ask here first; otherwise they would draw under SDL's former clip.
bool clippedAway(const Renderer::Impl& r) {
  return !r.clips.empty() && (r.clips.back().w <= 0 || r.clips.back().h <= 0);
}

// Halves round upward on both sides of zero: 2.5 gives 3 and -2.5 gives -2. A shared edge thus
// lands on the same pixel whichever piece it belongs to.
int pixelEdge(float v) {
  // Far off-target edges stay far off without overflowing an int.
  return static_cast<int>(std::floor(std::clamp(v, -1.0e7f, 1.0e7f) + 0.5f));
}

// Edges rounded to the nearest pixel boundary, so pieces that meet in design
// space (nine-slice parts, rows) meet on the target without gaps; anything
// thinner than a pixel still covers one.
SDL_Rect pixelBox(const SDL_FPoint& a, const SDL_FPoint& b) {
  float lx = std::min(a.x, b.x), hx = std::max(a.x, b.x), ly = std::min(a.y, b.y), hy = std::max(a.y, b.y);
  int x0 = pixelEdge(lx), x1 = pixelEdge(hx), y0 = pixelEdge(ly), y1 = pixelEdge(hy);
  // A box from 10.2 to 10.4 has both edges at 10, so its right edge moves to 11. A box with no
  // width at all stays empty.
  if (x1 == x0 && hx > lx) ++x1;
  if (y1 == y0 && hy > ly) ++y1;
  return SDL_Rect{x0, y0, x1 - x0, y1 - y0};
}

// The headless surface is written directly while no render target is bound.
SDL_Surface* directSurface(const Renderer::Impl& r) {
  if (!r.targets.empty() || !SoftwareCanvas::supports(r.surface)) return nullptr;
  return r.surface;
}

const SDL_Rect* currentClip(const Renderer::Impl& r) { return r.clips.empty() ? nullptr : &r.clips.back(); }

SDL_Rect sourceRect(const Rect& src) {
  return SDL_Rect{static_cast<int>(std::lround(src.getMinX())), static_cast<int>(std::lround(src.getMinY())),
                  static_cast<int>(std::lround(src.size.width)), static_cast<int>(std::lround(src.size.height))};
}

// A picture turned a quarter either way (perhaps mirrored) goes through the
// renderer's turned copy: as two textured triangles the software renderer
// takes it for an axis-aligned copy and mirrors it instead of turning it.
void copyQuarterTurned(Renderer::Impl& r, SDL_Texture* tex, const Rect& src, const AffineTransform& t,
                       const Rect& dst) {
  SDL_Rect from = sourceRect(src);
  if (from.w <= 0 || from.h <= 0) return;
  const Vec2 centre = t.apply({dst.getMidX(), dst.getMidY()});
  const SDL_FPoint c = r.toPixels(centre.x, centre.y);
  // The node's x axis lies along the target's y axis and its y axis along x;
  // the box is the unturned one, turned about its centre.
  const float w = std::fabs(t.b) * dst.size.width * r.scaleY;
  // A 40 by 20 node at scale 1 gives a 40 by 20 box, which SDL turns about its centre into one 20
  // wide and 40 tall. Both sides take the scale of the target axis they end up along, hence scaleY
  // for the width.
  const float h = std::fabs(t.c) * dst.size.height * r.scaleX;
  SDL_FRect box{c.x - w / 2, c.y - h / 2, w, h};
  // Design y runs up and target y down: b < 0 takes the picture's right
  // edge down the target, a clockwise turn, which leaves its top facing
  // right (c > 0) unless mirrored; the other turn leaves it facing left.
  const bool clockwise = t.b < 0;
  // SDL flips before it turns, so a vertical flip swaps the side the picture's top faces. With b =
  // -1 and c = 1 the angle is 90 without a flip; with b = 1 and c = 1 it is -90 with one.
  const bool mirrored = clockwise ? t.c < 0 : t.c > 0;
  SDL_RenderCopyExF(r.renderer, tex, &from, &box, clockwise ? 90.0 : -90.0, nullptr,
                    mirrored ? SDL_FLIP_VERTICAL : SDL_FLIP_NONE);
}

}  // namespace

Renderer::Impl::~Impl() {
  // Order matters: SDL frees a renderer's textures along with it, so the texture objects must let
  // go of theirs first, and a software renderer draws into the surface, so the surface goes last.
  if (renderer) {
    dropDeviceTexturesOf(renderer);
    SDL_DestroyRenderer(renderer);
  }
  if (surface) SDL_FreeSurface(surface);
}

Renderer::Renderer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Renderer::~Renderer() = default;

void Renderer::setViewport(float scaleX, float scaleY, float offsetX, float offsetY) {
  impl_->scaleX = scaleX;
  impl_->scaleY = scaleY;
  impl_->offsetX = offsetX;
  impl_->offsetY = offsetY;
}

// An off-screen surface cannot grow: a new one of the new size gets its own
// software renderer, and the device copies of the textures are made again
// from their pixels on the next draw.
bool Renderer::resizeTarget(int width, int height) {
  Impl& r = *impl_;
  // While a texture is bound, width and height are the texture's, and popTarget would later put
  // the old size back over the new one, so the resize is refused.
  if (width <= 0 || height <= 0 || !r.targets.empty()) return false;
  if (r.surface) {
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, r.surface->format->format);
    // The new pair is complete before the old one is touched, so a failure can return with the old
    // target still usable.
    SDL_Renderer* renderer = surface ? SDL_CreateSoftwareRenderer(surface) : nullptr;
    if (!renderer) {
      log("Renderer: cannot make a %dx%d surface: %s", width, height, SDL_GetError());
      if (surface) SDL_FreeSurface(surface);
      return false;
    }
    dropDeviceTexturesOf(r.renderer);
    SDL_DestroyRenderer(r.renderer);
    SDL_FreeSurface(r.surface);
    r.surface = surface;
    r.renderer = renderer;
  }
  r.width = width;
  r.height = height;
  r.clips.clear();
  return true;
}

int Renderer::targetWidth() const { return impl_->width; }
int Renderer::targetHeight() const { return impl_->height; }

void Renderer::beginFrame(const Color4B& clear) {
  // Clips left over from the frame before are dropped from both the stack and SDL, so an unpaired
  // push cannot cut into this frame.
  impl_->clips.clear();
  SDL_RenderSetClipRect(impl_->renderer, nullptr);
  SDL_SetRenderDrawBlendMode(impl_->renderer, SDL_BLENDMODE_NONE);
  SDL_SetRenderDrawColor(impl_->renderer, clear.r, clear.g, clear.b, clear.a);
  SDL_RenderClear(impl_->renderer);
}

void Renderer::endFrame() {
  // Showing a frame in a real window goes through the system's graphics
  // driver, which keeps state of its own that SDL unloads at exit.
  LeakCheckPause pause;
  SDL_RenderPresent(impl_->renderer);
}

void Renderer::fillRect(const AffineTransform& t, const Rect& r, const Color4B& color) {
  if (color.a == 0 || clippedAway(*impl_)) return;
  if (t.b == 0 && t.c == 0) {
    // Upright rectangles take the renderer's fast path.
    Vec2 lo = t.apply({r.getMinX(), r.getMinY()});
    Vec2 hi = t.apply({r.getMaxX(), r.getMaxY()});
    SDL_FPoint a = impl_->toPixels(lo.x, lo.y);
    SDL_FPoint b = impl_->toPixels(hi.x, hi.y);
    if (SDL_Surface* surface = directSurface(*impl_)) {
      // SDL may still hold queued draws. They must reach the surface before this direct write, or
      // they would be painted later on top of it.
      SDL_RenderFlush(impl_->renderer);
      impl_->canvas.fill(surface, pixelBox(a, b), currentClip(*impl_), color);
      return;
    }
    SDL_FRect box{std::min(a.x, b.x), std::min(a.y, b.y), std::fabs(b.x - a.x), std::fabs(b.y - a.y)};
    SDL_SetRenderDrawBlendMode(impl_->renderer, color.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(impl_->renderer, color.r, color.g, color.b, color.a);
    SDL_RenderFillRectF(impl_->renderer, &box);
    return;
  }
  Vec2 corners[4] = {t.apply({r.getMinX(), r.getMinY()}), t.apply({r.getMaxX(), r.getMinY()}),
                     t.apply({r.getMaxX(), r.getMaxY()}), t.apply({r.getMinX(), r.getMaxY()})};
  SDL_Vertex v[4];
  for (int i = 0; i < 4; ++i) {
    v[i].position = impl_->toPixels(corners[i].x, corners[i].y);
    v[i].color = sdlColor(color);
    v[i].tex_coord = SDL_FPoint{0, 0};
  }
  static const int kIndices[6] = {0, 1, 2, 0, 2, 3};
  SDL_RenderGeometry(impl_->renderer, nullptr, v, 4, kIndices, 6);
}

void Renderer::drawTexture(Texture2D* texture, const Rect& src, const AffineTransform& t, const Rect& dst,
                           const Color4B& color, const BlendFunc& blend) {
  if (!texture || color.a == 0 || clippedAway(*impl_)) return;
  if (dst.size.width == 0 || dst.size.height == 0) return;
  // The direct path reads the texture's own pixels, so success here needs no device copy; false
  // sends the picture on to the SDL paths.
  if (drawDirect(texture, src, t, dst, color, blend)) return;
  SDL_Texture* tex = deviceTexture(texture, impl_->renderer);
  if (!tex) return;
  // Other blends go on to the triangle path even when upright, because blendMode is applied there.
  if (t.b == 0 && t.c == 0 && blend == BlendFunc::ALPHA_NON_PREMULTIPLIED) {
    // Upright pictures (most of them) take the renderer's copy path.
    Vec2 lo = t.apply({dst.getMinX(), dst.getMinY()});
    Vec2 hi = t.apply({dst.getMaxX(), dst.getMaxY()});
    SDL_FPoint a = impl_->toPixels(lo.x, lo.y);
    SDL_FPoint b = impl_->toPixels(hi.x, hi.y);
    SDL_FRect box{std::min(a.x, b.x), std::min(a.y, b.y), std::fabs(b.x - a.x), std::fabs(b.y - a.y)};
    SDL_Rect from{static_cast<int>(std::lround(src.getMinX())), static_cast<int>(std::lround(src.getMinY())),
                  static_cast<int>(std::lround(src.size.width)), static_cast<int>(std::lround(src.size.height))};
    if (from.w <= 0 || from.h <= 0) return;
    // The box has lost its direction, so a mirrored node is told by the sign of a or d: a = -1
    // with d = 1 gives a horizontal flip alone.
    int flip = (t.a < 0 ? SDL_FLIP_HORIZONTAL : 0) | (t.d < 0 ? SDL_FLIP_VERTICAL : 0);
    SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
    SDL_SetTextureColorMod(tex, color.r, color.g, color.b);
    SDL_SetTextureAlphaMod(tex, color.a);
    SDL_RenderCopyExF(impl_->renderer, tex, &from, &box, 0.0, nullptr, static_cast<SDL_RendererFlip>(flip));
    return;
  }
  if (t.a == 0 && t.d == 0 && blend == BlendFunc::ALPHA_NON_PREMULTIPLIED) {
    SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
    SDL_SetTextureColorMod(tex, color.r, color.g, color.b);
    SDL_SetTextureAlphaMod(tex, color.a);
    copyQuarterTurned(*impl_, tex, src, t, dst);
    return;
  }
  // The tint is carried by the vertices here, so mods left by an earlier copy are set back to
  // neutral.
  SDL_SetTextureColorMod(tex, 255, 255, 255);
  SDL_SetTextureAlphaMod(tex, 255);
  float tw = static_cast<float>(texture->getPixelsWide());
  float th = static_cast<float>(texture->getPixelsHigh());
  float u0 = src.getMinX() / tw, u1 = src.getMaxX() / tw;
  float v0 = src.getMinY() / th, v1 = src.getMaxY() / th;
  Vec2 corners[4] = {t.apply({dst.getMinX(), dst.getMinY()}), t.apply({dst.getMaxX(), dst.getMinY()}),
                     t.apply({dst.getMaxX(), dst.getMaxY()}), t.apply({dst.getMinX(), dst.getMaxY()})};
  // Corner 0 is the node's bottom left, as node y runs up, while v grows down the picture; the two
  // bottom corners therefore take v1.
  SDL_FPoint uv[4] = {{u0, v1}, {u1, v1}, {u1, v0}, {u0, v0}};
  SDL_Vertex v[4];
  for (int i = 0; i < 4; ++i) {
    v[i].position = impl_->toPixels(corners[i].x, corners[i].y);
    v[i].color = sdlColor(color);
    v[i].tex_coord = uv[i];
  }
  static const int kIndices[6] = {0, 1, 2, 0, 2, 3};
  SDL_SetTextureBlendMode(tex, blendMode(blend));
  SDL_RenderGeometry(impl_->renderer, tex, v, 4, kIndices, 6);
}

bool Renderer::drawDirect(Texture2D* texture, const Rect& src, const AffineTransform& t, const Rect& dst,
                          const Color4B& color, const BlendFunc& blend) {
  Texture2D::Impl* ti = texture->impl();
  // Only upright, normally blended RGBA pictures qualify. Video pixels have another layout, and
  // what was drawn into a render target is in its device texture, not in pixels.
  if (t.b != 0 || t.c != 0 || blend != BlendFunc::ALPHA_NON_PREMULTIPLIED || ti->yuv || ti->target) return false;
  SDL_Surface* surface = directSurface(*impl_);
  if (!surface) return false;
  int w = texture->getPixelsWide(), h = texture->getPixelsHigh();
  // The picture handed to the canvas carries no buffer length, so it is checked here: 100 by 50
  // pixels need 20000 bytes.
  if (ti->pixels.size() < static_cast<size_t>(w) * h * 4) return false;
  Vec2 lo = t.apply({dst.getMinX(), dst.getMinY()});
  Vec2 hi = t.apply({dst.getMaxX(), dst.getMaxY()});
  SDL_Rect from{static_cast<int>(std::lround(src.getMinX())), static_cast<int>(std::lround(src.getMinY())),
                static_cast<int>(std::lround(src.size.width)), static_cast<int>(std::lround(src.size.height))};
  SDL_FPoint a = impl_->toPixels(lo.x, lo.y);
  SDL_FPoint b = impl_->toPixels(hi.x, hi.y);
  SDL_RenderFlush(impl_->renderer);
  SoftwareCanvas::Picture picture{ti->pixels.data(), w, h};
  // The picture's first row is its top; node y runs up, target y down, so
  // an unmirrored node has its minimum corner below its maximum on the target.
  return impl_->canvas.blit(surface, picture, from, pixelBox(a, b), currentClip(*impl_), color, a.x > b.x,
                                      a.y < b.y);
}

void Renderer::drawTexture9(Texture2D* texture, const Rect& capInsets, const AffineTransform& t,
                            const Rect& dst, const Color4B& color) {
  if (!texture) return;
  float tw = static_cast<float>(texture->getPixelsWide());
  float th = static_cast<float>(texture->getPixelsHigh());
  Rect caps = capInsets;
  if (caps.size.width <= 0 || caps.size.height <= 0) caps = Rect(tw / 3, th / 3, tw / 3, th / 3);
  // Source columns/rows (texture pixels) and destination ones (node space).
  float sx[4] = {0, caps.getMinX(), caps.getMaxX(), tw};
  float sy[4] = {0, caps.getMinY(), caps.getMaxY(), th};
  // The caps rectangle is the stretchable centre in texture pixels; the borders are whatever lies
  // around it.
  float left = caps.getMinX(), right = tw - caps.getMaxX();
  float top = caps.getMinY(), bottom = th - caps.getMaxY();
  // When the target is smaller than the fixed borders, borders shrink evenly.
  float kx = (left + right) > dst.size.width && left + right > 0 ? dst.size.width / (left + right) : 1.0f;
  // The axes shrink separately. Two 10-pixel borders on a 15-wide target add up to 20, so kx is
  // 0.75 and both become 7.5, leaving the middle column no width.
  float ky = (top + bottom) > dst.size.height && top + bottom > 0 ? dst.size.height / (top + bottom) : 1.0f;
  float dx[4] = {dst.getMinX(), dst.getMinX() + left * kx, dst.getMaxX() - right * kx, dst.getMaxX()};
  // Source rows go down and node y goes up, so these run from the top edge to the bottom one.
  float dy[4] = {dst.getMaxY(), dst.getMaxY() - top * ky, dst.getMinY() + bottom * ky, dst.getMinY()};
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 3; ++col) {
      Rect s(sx[col], sy[row], sx[col + 1] - sx[col], sy[row + 1] - sy[row]);
      Rect d(dx[col], dy[row + 1], dx[col + 1] - dx[col], dy[row] - dy[row + 1]);
      if (s.size.width <= 0 || s.size.height <= 0 || d.size.width <= 0 || d.size.height <= 0) continue;
      drawTexture(texture, s, t, d, color);
    }
  }
}

void Renderer::pushClip(const AffineTransform& t, const Rect& rect) {
  Rect world = t.applyRect(rect);
  SDL_FPoint a = impl_->toPixels(world.getMinX(), world.getMaxY());
  SDL_FPoint b = impl_->toPixels(world.getMaxX(), world.getMinY());
  int x0 = static_cast<int>(std::floor(std::min(a.x, b.x) + 0.5f));
  int y0 = static_cast<int>(std::floor(std::min(a.y, b.y) + 0.5f));
  int x1 = static_cast<int>(std::floor(std::max(a.x, b.x) + 0.5f));
  int y1 = static_cast<int>(std::floor(std::max(a.y, b.y) + 0.5f));
  if (!impl_->clips.empty()) {
    const SDL_Rect& c = impl_->clips.back();
    // The new box is cut to the one in force. Against x from 0 to 100, a box from 80 to 150 keeps
    // 80 to 100, while one from 120 to 150 gets x1 below x0 and so width 0.
    x0 = std::max(x0, c.x);
    y0 = std::max(y0, c.y);
    x1 = std::min(x1, c.x + c.w);
    y1 = std::min(y1, c.y + c.h);
  }
  SDL_Rect clip{x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
  // Pushed even when empty, so that the matching popClip takes off this entry and not its parent.
  impl_->clips.push_back(clip);
  if (clip.w > 0 && clip.h > 0) SDL_RenderSetClipRect(impl_->renderer, &clip);
}

void Renderer::popClip() {
  if (impl_->clips.empty()) return;
  impl_->clips.pop_back();
  if (impl_->clips.empty()) {
    SDL_RenderSetClipRect(impl_->renderer, nullptr);
    return;
  }
  const SDL_Rect& c = impl_->clips.back();
  if (c.w > 0 && c.h > 0) SDL_RenderSetClipRect(impl_->renderer, &c);
}

bool Renderer::pushTarget(Texture2D* target, const Color4B& clear) {
  if (!target) return false;
  Texture2D::Impl* ti = target->impl();
  // The device texture is reused between calls, and made anew when there is none or it belongs to
  // another renderer; its earlier drawing is then lost.
  if (!ti->texture || ti->owner != impl_->renderer) {
    ti->dropDevice();
    ti->texture = SDL_CreateTexture(impl_->renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_TARGET,
                                    target->getPixelsWide(), target->getPixelsHigh());
    if (!ti->texture) {
      log("Renderer: cannot create a render target: %s", SDL_GetError());
      return false;
    }
    ti->owner = impl_->renderer;
    // From now on deviceTexture hands this texture out as it is instead of uploading pixels, and
    // drawDirect leaves it alone.
    ti->target = true;
    trackDeviceTexture(ti);
    SDL_SetTextureBlendMode(ti->texture, SDL_BLENDMODE_BLEND);
  }
  Impl::Saved saved{impl_->scaleX, impl_->scaleY, impl_->offsetX, impl_->offsetY,
                    impl_->width,  impl_->height, impl_->clips,  SDL_GetRenderTarget(impl_->renderer)};
  if (SDL_SetRenderTarget(impl_->renderer, ti->texture) != 0) {
    log("Renderer: cannot draw into a texture: %s", SDL_GetError());
    return false;
  }
  // Pushed only after SDL has switched: a failed call leaves stack and viewport untouched and must
  // not be matched by popTarget.
  impl_->targets.push_back(std::move(saved));
  impl_->scaleX = impl_->scaleY = 1;
  impl_->offsetX = impl_->offsetY = 0;
  impl_->width = target->getPixelsWide();
  impl_->height = target->getPixelsHigh();
  impl_->clips.clear();
  SDL_RenderSetClipRect(impl_->renderer, nullptr);
  SDL_SetRenderDrawBlendMode(impl_->renderer, SDL_BLENDMODE_NONE);
  SDL_SetRenderDrawColor(impl_->renderer, clear.r, clear.g, clear.b, clear.a);
  SDL_RenderClear(impl_->renderer);
  return true;
}

void Renderer::popTarget() {
  if (impl_->targets.empty()) return;
  Impl::Saved saved = std::move(impl_->targets.back());
  impl_->targets.pop_back();
  // SDL is switched back first, so the clip set below applies to the restored target.
  SDL_SetRenderTarget(impl_->renderer, saved.previous);
  impl_->scaleX = saved.scaleX;
  impl_->scaleY = saved.scaleY;
  impl_->offsetX = saved.offsetX;
  impl_->offsetY = saved.offsetY;
  impl_->width = saved.width;
  impl_->height = saved.height;
  impl_->clips = std::move(saved.clips);
  if (impl_->clips.empty()) {
    SDL_RenderSetClipRect(impl_->renderer, nullptr);
  } else {
    SDL_RenderSetClipRect(impl_->renderer, &impl_->clips.back());
  }
}

bool Renderer::readPixels(Image* out) {
  if (!out || impl_->width <= 0 || impl_->height <= 0) return false;
  // Rows are packed without padding, hence the pitch of width times 4. While a render target is
  // bound, this reads that texture.
  std::vector<uint8_t> px(static_cast<size_t>(impl_->width) * impl_->height * 4);
  // The box bounds the read to the buffer: a window just resized may still
  // report its old size until its resize event is taken.
  const SDL_Rect box{0, 0, impl_->width, impl_->height};
  if (SDL_RenderReadPixels(impl_->renderer, &box, SDL_PIXELFORMAT_RGBA32, px.data(), impl_->width * 4) != 0) {
    log("Renderer: cannot read pixels: %s", SDL_GetError());
    return false;
  }
  return out->initWithPixels(std::move(px), impl_->width, impl_->height);
}

}  // namespace cocos2d
