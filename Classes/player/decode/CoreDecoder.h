// Pulls packets from one CorePacketQueue and turns them into frames with the
// codec's send/receive interface. Its worker thread (started by launch,
// joined by shutdown) is the only user of the codec context while it runs.
#pragma once

#include <functional>
#include <thread>

#include "player/decode/CorePacketQueue.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

class CoreDecoder {
 public:
  CoreDecoder() = default;
  CoreDecoder(const CoreDecoder&) = delete;
  CoreDecoder& operator=(const CoreDecoder&) = delete;
  ~CoreDecoder() { shutdown(); }

  // The codec context and queue are not owned and outlive the decoder's run.
  void setup(AVCodecContext* codec, CorePacketQueue* queue);
  // Opens the queue (flush marker first) and starts worker; false when the
  // thread cannot be started.
  bool launch(std::function<void()> worker);
  // 1 with a frame, 0 when the codec reached its end, -1 when aborted or
  // failed. Called on the worker only.
  int nextFrame(AVFrame* frame);
  // Aborts the queue (a waiting get returns), joins the worker, clears the
  // queue. Safe to call again, and on a decoder never launched.
  void shutdown();
  // The serial at which the codec reported its end, 0 otherwise.
  int finished() const { return finished_; }

 private:
  int receive(AVFrame* frame, bool* again);
  bool takePacket(PacketPtr* packet);

  AVCodecContext* codec_ = nullptr;
  CorePacketQueue* queue_ = nullptr;
  // Worker-only state.
  PacketPtr held_;  // refused by the codec with EAGAIN: sent first next time
  int packetSerial_ = -1;
  int finished_ = 0;
  std::thread worker_;
};
