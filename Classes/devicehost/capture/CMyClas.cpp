/*
 * Takes frames from a video source, converts them and moves each result to the frame path. open
 * connects this object as the source's handler and close disconnects it, which the destructor does
 * as well. The conversion checks sizes and lengths before it writes, so a refused frame leaves the
 * output untouched and is only counted.
 */
#include "devicehost/capture/CMyClas.h"

#include <cstring>

#include "cocos2d.h"

namespace {

// Fixed point with weights scaled by 256, where adding 128 rounds. Black gives 16 and white gives
// (56100 + 128 >> 8) + 16 = 235.
inline uint8_t lumaOf(int r, int g, int b) { return static_cast<uint8_t>(((66 * r + 129 * g + 25 * b + 128) >> 8) + 16); }
// The weights sum to zero here and in crOf, so every grey gives 128. Pure blue gives 112 + 128 =
// 240.
inline uint8_t cbOf(int r, int g, int b) { return static_cast<uint8_t>(((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128); }
inline uint8_t crOf(int r, int g, int b) { return static_cast<uint8_t>(((112 * r - 94 * g - 18 * b + 128) >> 8) + 128); }

}  // namespace

CMyClas::CMyClas(std::unique_ptr<VideoSource> source) : source_(std::move(source)) {}

CMyClas::~CMyClas() { close(); }

bool CMyClas::open(int width, int height, int frameRate) {
  if (!source_) return false;
  if (!source_->open(width, height, frameRate)) {
    cocos2d::log("CMyClas: capture device %s did not open at %dx%d", source_->name().c_str(), width,
                 height);
    return false;
  }
  // Another size is not a failure. Callers must read the real one from the source, as the frames
  // will have it.
  if (source_->width() != width || source_->height() != height) {
    cocos2d::log("CMyClas: %dx%d not offered by %s, capturing at %dx%d", width, height,
                 source_->name().c_str(), source_->width(), source_->height());
  }
  source_->setHandler(this);
  return true;
}

void CMyClas::close() {
  if (!source_) return;
  // Detached before closing, so the source does not keep a pointer to a handler that may be about
  // to be destroyed.
  source_->setHandler(nullptr);
  source_->close();
}

void CMyClas::onFrame(double, const uint8_t* bytes, size_t length, int width, int height) {
  if (!enabled_ || !path_) return;
  std::vector<uint8_t> yuv(static_cast<size_t>(width) * height * 3 / 2);
  size_t outLength = yuv.size();
  if (!convertToYuv420(bytes, length, width, height, yuv.data(), &outLength)) {
    // Counted, not logged per frame: a mismatched device would flood the log.
    if (rejected_++ == 0) {
      cocos2d::log("CMyClas: frame %dx%d of %zu bytes rejected", width, height, length);
    }
    return;
  }
  path_(std::move(yuv), width, height);
}

int CMyClas::convertToYuv420(const uint8_t* rgb, size_t rgbLength, int width, int height,
                             uint8_t* out, size_t* outLength) {
  if (!rgb || !out || !outLength) return 0;
  // Chroma is halved in both directions, so an odd side would not fill its planes evenly.
  if (width <= 0 || height <= 0 || (width & 1) || (height & 1)) return 0;
  const size_t w = static_cast<size_t>(width);
  const size_t h = static_cast<size_t>(height);
  const size_t stride = VideoSource::rowStride(width);
  const size_t need = w * h * 3 / 2;
  if (rgbLength < stride * h || *outLength < need) return 0;
  uint8_t* yPlane = out;
  // At 640 x 480, Cb starts at byte 307200, Cr at 384000, and the picture ends at 460800.
  uint8_t* cbPlane = out + w * h;
  uint8_t* crPlane = cbPlane + (w / 2) * (h / 2);
  for (size_t y = 0; y < h; ++y) {
    // Bottom-up DIB: output row 0 is the last stored row.
    const uint8_t* row = rgb + (h - 1 - y) * stride;
    uint8_t* yRow = yPlane + y * w;
    // Luma for every pixel, in a loop of its own so that it vectorises.
    for (size_t x = 0; x < w; ++x) yRow[x] = lumaOf(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
    // Point-sampled chroma from the even columns: Cb from the odd row of
    // each pair, Cr from the even one.
    uint8_t* chromaRow = ((y & 1) ? cbPlane : crPlane) + (y / 2) * (w / 2);
    // Two output rows share one chroma row: rows 2 and 3 both have y / 2 = 1, so row 2 fills the
    // second Cr row and row 3 the second Cb row.
    if (y & 1) {
      for (size_t x = 0; x < w; x += 2) chromaRow[x / 2] = cbOf(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
    } else {
      for (size_t x = 0; x < w; x += 2) chromaRow[x / 2] = crOf(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
    }
  }
  *outLength = need;
  return 1;
}
