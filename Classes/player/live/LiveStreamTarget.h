// What the links hold of a live video screen while it is registered: the
// camera id, the media receiver and the frame queue. The links and the LAN
// client keep it by counted reference, never the screen, so a delivery under
// way when the screen goes finds a living object that takes nothing more.
// Network threads and the UI thread; the receiver locks itself.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "core/link/IPlayView.h"
#include "player/decode/FrameQueue.h"
#include "player/decode/LiveMediaReceiver.h"

class LiveStreamTarget : public IPlayView {
 public:
  explicit LiveStreamTarget(int cameraId);

  int getPlayCameraId() const override { return cameraId_; }
  void onStreamData(const std::string& data, bool unit) override;
  // A P2P stream header goes the way every header goes: onto the event bus
  // as a relayed header, so the screen starts its player on the UI thread.
  void onP2PStreamHeader(const std::string& header) override;
  void onP2PStreamData(const std::string& data, bool unit) override;

  const std::shared_ptr<FrameQueue>& frames() const { return frames_; }
  LiveMediaReceiver& receiver() { return receiver_; }

  // The LAN client's failed connect, marked on its thread for the attempt
  // it belongs to; the screen takes it on the UI thread.
  void noteLanFailed(uint32_t generation) { lanFailed_ = generation; }
  bool takeLanFailed(uint32_t generation);

 private:
  const int cameraId_;
  const std::shared_ptr<FrameQueue> frames_;
  LiveMediaReceiver receiver_;
  std::atomic<uint32_t> lanFailed_{0};
};
