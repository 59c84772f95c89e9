#include "player/render/CameraThumbnail.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <vector>

extern "C" {
#include <libswscale/swscale.h>
}

#include "cocos2d.h"

bool CameraThumbnail::start(const AVFrame* picture, const std::string& path) {
  if (worker_.joinable() || !picture || path.empty()) return false;
  if (std::min(picture->width, picture->height) < kMinSide) return false;
  // A new reference to the same planes: the decoder may go on meanwhile.
  FramePtr copy(av_frame_clone(picture));
  if (!copy) return false;
  written_ = false;
  worker_ = std::thread([this, frame = std::move(copy), path] { written_ = write(frame.get(), path); });
  return true;
}

void CameraThumbnail::join() {
  if (worker_.joinable()) worker_.join();
}

std::vector<uint8_t> CameraThumbnail::circle(const AVFrame* picture, int* diameter) {
  const int side = std::min(picture->width, picture->height);
  *diameter = side;
  if (side < kMinSide) return {};
  const int left = (picture->width - side) / 2;
  const int top = (picture->height - side) / 2;
  // Whole picture to RGBA, then the centre square is taken: swscale's
  // source cropping by pointer offsets would need chroma alignment.
  SwsContext* sws =
      sws_getContext(picture->width, picture->height, static_cast<AVPixelFormat>(picture->format), picture->width,
                     picture->height, AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr);
  if (!sws) return {};
  // swscale writes whole vector blocks: past a row's last pixel and past the
  // last row, up to the alignment its own frames have. A frame of its own
  // allocation has that room; a buffer of exactly width x 4 x height has not.
  FramePtr full(av_frame_alloc());
  if (!full) {
    sws_freeContext(sws);
    return {};
  }
  full->width = picture->width;
  full->height = picture->height;
  full->format = AV_PIX_FMT_RGBA;
  if (av_frame_get_buffer(full.get(), 0) < 0) {
    sws_freeContext(sws);
    return {};
  }
  int rows = sws_scale(sws, picture->data, picture->linesize, 0, picture->height, full->data, full->linesize);
  sws_freeContext(sws);
  if (rows != picture->height) return {};
  std::vector<uint8_t> out(static_cast<size_t>(side) * side * 4);
  const double r = side / 2.0;
  for (int y = 0; y < side; ++y) {
    const uint8_t* from = full->data[0] + static_cast<size_t>(top + y) * full->linesize[0] + static_cast<size_t>(left) * 4;
    uint8_t* to = out.data() + static_cast<size_t>(y) * side * 4;
    for (int x = 0; x < side; ++x) {
      double dx = x + 0.5 - r, dy = y + 0.5 - r;
      bool inside = dx * dx + dy * dy <= r * r;
      to[4 * x + 0] = from[4 * x + 0];
      to[4 * x + 1] = from[4 * x + 1];
      to[4 * x + 2] = from[4 * x + 2];
      to[4 * x + 3] = inside ? 255 : 0;
    }
  }
  return out;
}

bool CameraThumbnail::write(const AVFrame* picture, const std::string& path) {
  int side = 0;
  std::vector<uint8_t> rgba = circle(picture, &side);
  if (rgba.empty()) return false;
  cocos2d::Image image;
  if (!image.initWithRawData(rgba.data(), static_cast<ssize_t>(rgba.size()), side, side, 8, false)) return false;
  std::string partial = path + ".part.png";
  if (!image.saveToFile(partial, false)) {
    std::remove(partial.c_str());
    return false;
  }
  // The picture shows the inside of the home: the user's eyes only.
  chmod(partial.c_str(), 0600);
  if (std::rename(partial.c_str(), path.c_str()) != 0) {
    std::remove(partial.c_str());
    return false;
  }
  return true;
}
