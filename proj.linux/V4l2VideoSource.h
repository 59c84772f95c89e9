// A V4L2 webcam: lists its YUYV and MJPEG frame sizes, captures through
// mmap streaming and converts each frame to bottom-up BGR24 for the handler.
// A node that is missing, no capture device or offers no format we read
// lists no size, opens nothing and says why (problem()). Owner thread opens
// and closes; frames arrive on the capture thread, which waits in poll()
// with a short timeout so a stop is seen promptly.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "StopFlag.h"
#include "VideoSource.h"

struct SwsContext;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;

class V4l2VideoSource : public VideoSource {
 public:
  explicit V4l2VideoSource(std::string devicePath);
  ~V4l2VideoSource() override;

  std::string name() const override { return path_; }
  std::vector<VideoSize> sizes() override;
  // Why this node cannot capture ("" when it can): missing, no device node,
  // not a video capture device, or no YUYV or MJPEG frame size.
  std::string problem();
  bool open(int width, int height, int frameRate) override;
  void close() override;
  bool isOpen() const override { return thread_.joinable(); }
  int width() const override { return width_; }
  int height() const override { return height_; }
  void setHandler(CVdoFrameHandler* handler) override { handler_ = handler; }

 private:
  struct Mapped {
    void* start = nullptr;
    size_t length = 0;
  };

  // The sizes offered; the reason when there are none.
  std::vector<VideoSize> probe(std::string* problem);
  bool configure(int width, int height, int frameRate);
  bool mapBuffers();
  void release();
  void run();
  // One captured buffer to BGR24 in out_; false when it cannot be read.
  bool convert(const uint8_t* data, size_t used);
  bool decodeJpeg(const uint8_t* data, size_t used);
  void flipOut();

  const std::string path_;
  int fd_ = -1;
  uint32_t pixelFormat_ = 0;
  int width_ = 0;
  int height_ = 0;
  std::vector<Mapped> buffers_;
  std::vector<uint8_t> out_;
  SwsContext* sws_ = nullptr;
  AVCodecContext* jpeg_ = nullptr;
  AVFrame* decoded_ = nullptr;
  AVFrame* scaled_ = nullptr;  // BGR24, top-down, as swscale writes it
  AVPacket* packet_ = nullptr;
  std::atomic<CVdoFrameHandler*> handler_{nullptr};
  StopFlag stop_;
  std::thread thread_;
};
