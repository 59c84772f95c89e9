#include "SyntheticVideoSource.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace {

// BGR of eight colour bars: white, yellow, cyan, green, magenta, red, blue, black.
constexpr uint8_t kBars[8][3] = {{235, 235, 235}, {16, 235, 235}, {235, 235, 16}, {16, 235, 16},
                                 {235, 16, 235},  {16, 16, 235},  {235, 16, 16},  {16, 16, 16}};

void fillRect(std::vector<uint8_t>& dib, int width, int height, int x0, int y0, int w, int h,
              uint8_t b, uint8_t g, uint8_t r) {
  const size_t stride = VideoSource::rowStride(width);
  for (int y = std::max(0, y0); y < std::min(height, y0 + h); ++y) {
    // Bottom-up: picture row y is stored as row height - 1 - y.
    uint8_t* row = dib.data() + static_cast<size_t>(height - 1 - y) * stride;
    for (int x = std::max(0, x0); x < std::min(width, x0 + w); ++x) {
      row[3 * x] = b;
      row[3 * x + 1] = g;
      row[3 * x + 2] = r;
    }
  }
}

}  // namespace

SyntheticVideoSource::SyntheticVideoSource(Options options) : options_(options) {}

SyntheticVideoSource::~SyntheticVideoSource() { close(); }

std::vector<VideoSize> SyntheticVideoSource::sizes() {
  return {{1280, 720}, {640, 480}, {320, 240}, {160, 120}};
}

int SyntheticVideoSource::counterBandHeight(int height) { return std::max(8, height / 10); }

std::vector<uint8_t> SyntheticVideoSource::drawBackground(int width, int height) {
  std::vector<uint8_t> dib(rowStride(width) * height, 0);
  const int barWidth = std::max(1, width / 8);
  for (int i = 0; i < 8; ++i) {
    fillRect(dib, width, height, i * barWidth, 0, i == 7 ? width - i * barWidth : barWidth, height,
             kBars[i][0], kBars[i][1], kBars[i][2]);
  }
  return dib;
}

void SyntheticVideoSource::drawOverlay(std::vector<uint8_t>& dib, int width, int height, uint32_t n,
                                       bool moving) {
  // The block bounces across the middle band, a few pixels per frame.
  const int block = std::max(8, height / 4);
  const int span = std::max(1, width - block);
  const int step = std::max(2, width / 64);
  int travel = moving ? static_cast<int>((static_cast<uint64_t>(n) * step) % (2 * span)) : span / 2;
  int x = travel < span ? travel : 2 * span - travel;
  fillRect(dib, width, height, x, height / 2 - block / 2, block, block, 128, 128, 128);

  const int band = counterBandHeight(height);
  const int cell = counterCellWidth(width);
  for (int bit = 0; bit < kCounterCells; ++bit) {
    bool on = (n >> (kCounterCells - 1 - bit)) & 1u;
    uint8_t v = on ? 255 : 0;
    fillRect(dib, width, height, bit * cell, 0, cell, band, v, v, v);
  }
}

std::vector<uint8_t> SyntheticVideoSource::drawFrame(int width, int height, uint32_t n, bool moving) {
  std::vector<uint8_t> dib = drawBackground(width, height);
  drawOverlay(dib, width, height, n, moving);
  return dib;
}

bool SyntheticVideoSource::open(int width, int height, int frameRate) {
  if (isOpen()) return true;
  std::vector<VideoSize> offered = sizes();
  const VideoSize& size = offered[pickSize(offered, width, height)];
  width_ = size.width;
  height_ = size.height;
  framesMade_ = 0;
  stop_.reset();
  thread_ = std::thread(&SyntheticVideoSource::run, this, std::clamp(frameRate, 1, 60));
  return true;
}

void SyntheticVideoSource::close() {
  if (!thread_.joinable()) return;
  stop_.request();
  thread_.join();
}

void SyntheticVideoSource::run(int frameRate) {
  using Clock = std::chrono::steady_clock;
  const auto interval = std::chrono::microseconds(1'000'000 / frameRate);
  const auto start = Clock::now();
  auto next = start;
  // The bars never change: drawn once, copied under each frame's block and counter.
  const std::vector<uint8_t> background = drawBackground(width_, height_);
  std::vector<uint8_t> dib;
  for (uint32_t n = 0; !stop_.requested(); ++n) {
    dib = background;
    drawOverlay(dib, width_, height_, n, options_.moving);
    framesMade_ = n + 1;
    if (CVdoFrameHandler* handler = handler_.load()) {
      double t = std::chrono::duration<double>(Clock::now() - start).count();
      handler->onFrame(t, dib.data(), dib.size(), width_, height_);
    }
    next += interval;
    auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now()).count();
    // A late frame starts the next at once but does not try to catch up.
    if (wait <= 0) {
      next = Clock::now();
      continue;
    }
    if (!stop_.waitFor(std::chrono::milliseconds(wait))) break;
  }
}
