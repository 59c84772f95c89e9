// Engine-internal: the SDL side of a texture. CPU copy of the pixels plus
// the device texture made from it by the renderer that draws it.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <vector>

#include "renderer/Texture2D.h"

namespace cocos2d {

struct Texture2D::Impl {
  // RGBA rows (RGBA8888 textures), or a Y plane followed by the chroma of
  // a video picture: U then V planes (I420), or one plane of pairs (NV12/NV21).
  std::vector<uint8_t> pixels;
  bool yuv = false;
  Uint32 videoFormat = SDL_PIXELFORMAT_IYUV;  // when yuv
  // How the renderer turns this picture's YUV into RGB (when yuv).
  SDL_YUV_CONVERSION_MODE yuvMode = SDL_YUV_CONVERSION_BT601;
  // Bumped by every change of pixels; the device copy follows it.
  uint64_t version = 1;
  uint64_t uploaded = 0;
  SDL_Renderer* owner = nullptr;
  SDL_Texture* texture = nullptr;
  // A render target (RenderTexture): lives on the device only.
  bool target = false;

  ~Impl() { dropDevice(); }
  void dropDevice();
};

}  // namespace cocos2d

namespace cocos2d {

// Device textures alive per renderer, so a renderer going away first can
// drop them (an SDL texture must not outlive its renderer).
void trackDeviceTexture(Texture2D::Impl* impl);
void untrackDeviceTexture(Texture2D::Impl* impl);
void dropDeviceTexturesOf(SDL_Renderer* renderer);
// Makes sure impl has an up-to-date device texture on renderer.
SDL_Texture* deviceTexture(Texture2D* texture, SDL_Renderer* renderer);

}  // namespace cocos2d
