// Engine-internal: the SDL side of the renderer.
#pragma once

#include <SDL.h>

#include <vector>

#include "renderer/Renderer.h"
#include "renderer/internal/SoftwareCanvas.h"

namespace cocos2d {

struct Renderer::Impl {
  SDL_Renderer* renderer = nullptr;  // owned
  SDL_Surface* surface = nullptr;    // owned when drawing off-screen
  float scaleX = 1, scaleY = 1, offsetX = 0, offsetY = 0;
  int width = 0, height = 0;         // of the current target
  std::vector<SDL_Rect> clips;
  struct Saved {
    float scaleX, scaleY, offsetX, offsetY;
    int width, height;
    std::vector<SDL_Rect> clips;
    SDL_Texture* previous;
  };
  std::vector<Saved> targets;
  SoftwareCanvas canvas;  // draws on `surface` while no target is bound

  ~Impl();
  SDL_FPoint toPixels(float x, float y) const {
    return SDL_FPoint{offsetX + x * scaleX, static_cast<float>(height) - (offsetY + y * scaleY)};
  }
};

}  // namespace cocos2d
