#include "player/decode/CoreDecoder.h"

#include <utility>

#include "cocos2d.h"

void CoreDecoder::setup(AVCodecContext* codec, CorePacketQueue* queue) {
  codec_ = codec;
  queue_ = queue;
  held_.reset();
  packetSerial_ = -1;
  finished_ = 0;
}

bool CoreDecoder::launch(std::function<void()> worker) {
  if (!queue_ || worker_.joinable()) return false;
  queue_->start();
  try {
    worker_ = std::thread(std::move(worker));
  } catch (const std::system_error&) {
    queue_->abort();
    return false;
  }
  return true;
}

// Drains what the codec has ready: one frame (1), its end (0), nothing more
// until the next packet (again), or a failure (-1).
int CoreDecoder::receive(AVFrame* frame, bool* again) {
  *again = false;
  if (queue_->aborted()) return -1;
  int result = avcodec_receive_frame(codec_, frame);
  if (result >= 0) {
    frame->pts = frame->best_effort_timestamp;
    return 1;
  }
  if (result == AVERROR_EOF) {
    finished_ = packetSerial_;
    avcodec_flush_buffers(codec_);
    return 0;
  }
  if (result == AVERROR(EAGAIN)) {
    *again = true;
    return 0;
  }
  cocos2d::log("Error while decoding (%d)", result);
  return -1;
}

// The held packet first; packets of a serial older than the queue's are
// dropped.
bool CoreDecoder::takePacket(PacketPtr* packet) {
  for (;;) {
    if (held_) {
      *packet = std::move(held_);
    } else if (queue_->get(packet, true, &packetSerial_) != CorePacketQueue::kTaken) {
      return false;
    }
    if (queue_->serial() == packetSerial_) return true;
    packet->reset();
  }
}

int CoreDecoder::nextFrame(AVFrame* frame) {
  for (;;) {
    if (queue_->serial() == packetSerial_) {
      bool again = false;
      int result = receive(frame, &again);
      if (!again) return result;
    }
    PacketPtr packet;
    if (!takePacket(&packet)) return -1;
    if (CorePacketQueue::isFlushMarker(packet.get())) {
      avcodec_flush_buffers(codec_);
      finished_ = 0;
      continue;
    }
    int sent = avcodec_send_packet(codec_, packet.get());
    if (sent == AVERROR(EAGAIN)) {
      // Receive said "send more" and send says "receive first": keep the
      // packet rather than lose a picture the next ones refer to.
      cocos2d::log("Receive_frame and send_packet both returned EAGAIN, which is an API violation.");
      held_ = std::move(packet);
    }
    // Other send errors lose only this packet; decoding goes on.
  }
}

void CoreDecoder::shutdown() {
  if (!queue_) return;
  queue_->abort();
  if (worker_.joinable()) worker_.join();
  queue_->clear();
  held_.reset();
}
