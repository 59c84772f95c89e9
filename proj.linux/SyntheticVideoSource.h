// A camera that needs no hardware: colour bars with a block moving across
// them and the frame number burnt into the top band as 16 black or white
// cells (most significant bit left), so a decoded picture tells which
// capture it came from. Owner thread opens and closes; frames are made on
// the source's own thread, paced by the frame rate on a stoppable wait.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "VideoSource.h"
#include "StopFlag.h"

class SyntheticVideoSource : public VideoSource {
 public:
  static constexpr int kCounterCells = 16;

  struct Options {
    // false: the block stands still (a scene without motion).
    bool moving = true;
  };

  SyntheticVideoSource() : SyntheticVideoSource(Options{}) {}
  explicit SyntheticVideoSource(Options options);
  ~SyntheticVideoSource() override;

  std::string name() const override { return "synthetic"; }
  std::vector<VideoSize> sizes() override;
  bool open(int width, int height, int frameRate) override;
  void close() override;
  bool isOpen() const override { return thread_.joinable(); }
  int width() const override { return width_; }
  int height() const override { return height_; }
  void setHandler(CVdoFrameHandler* handler) override { handler_ = handler; }

  // The picture of frame n (bottom-up BGR24, padded rows) without a thread.
  static std::vector<uint8_t> drawFrame(int width, int height, uint32_t n, bool moving);
  // The same in two steps: the still colour bars, then frame n's block and counter.
  static std::vector<uint8_t> drawBackground(int width, int height);
  static void drawOverlay(std::vector<uint8_t>& dib, int width, int height, uint32_t n, bool moving);
  // Height of the counter band and width of one cell of a picture this size.
  static int counterBandHeight(int height);
  static int counterCellWidth(int width) { return width / kCounterCells; }

  uint32_t framesMade() const { return framesMade_.load(); }

 private:
  void run(int frameRate);

  const Options options_;
  int width_ = 0;
  int height_ = 0;
  std::atomic<CVdoFrameHandler*> handler_{nullptr};
  std::atomic<uint32_t> framesMade_{0};
  StopFlag stop_;
  std::thread thread_;
};
