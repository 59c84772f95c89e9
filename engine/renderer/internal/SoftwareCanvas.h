// Engine-internal: writes upright filled rectangles and RGBA pictures straight
// into the off-screen ARGB8888 surface of a headless view; owns only scratch
// space. UI thread only (one per renderer).
#pragma once

#include <SDL.h>

#include <cstdint>
#include <vector>

#include "base/ccTypes.h"

namespace cocos2d {

// SDL's software renderer handles each pixel through generic per-format
// code; busy headless frames (every screen test, the frame benchmark) spend
// most of their time there. The same blend arithmetic done here in place,
// four pixels at a time for fills, makes those frames several times cheaper.
// Results match SDL's: dst = src * a / 255 + dst * (255 - a) / 255, floored.
class SoftwareCanvas {
 public:
  // Rectangles in target pixels; an empty clip means none.
  struct Picture {
    const uint8_t* rgba = nullptr;  // rows of `width` RGBA pixels
    int width = 0;
    int height = 0;
  };

  // True when the surface is one this canvas writes (32-bit ARGB, unlocked).
  static bool supports(const SDL_Surface* surface);

  void fill(SDL_Surface* target, const SDL_Rect& box, const SDL_Rect* clip, const Color4B& color);
  // The region `from` of the picture scaled (nearest pixel) onto box, tinted
  // and faded by `tint`, mirrored when asked. False (nothing drawn) when
  // `from` leaves the picture.
  bool blit(SDL_Surface* target, const Picture& picture, const SDL_Rect& from, const SDL_Rect& box, const SDL_Rect* clip,
            const Color4B& tint, bool flipX, bool flipY);

 private:
  // The part of box inside the target and the clip; false when nothing is.
  static bool visiblePart(const SDL_Surface* target, const SDL_Rect& box, const SDL_Rect* clip, SDL_Rect* out);
  static uint32_t* row(SDL_Surface* target, int y);

  std::vector<int> columns_;  // source column of each target column
};

}  // namespace cocos2d
