#include "player/render/PushPlayback.h"

#include <chrono>
#include <cstring>
#include <utility>

#include "cocos2d.h"
#include "core/base/SteadyClock.h"
#include "core/media/LiveTrace.h"

bool PushPlayback::start(const PushStreamInfo& info, std::shared_ptr<FrameQueue> frames,
                         std::shared_ptr<NewestPicture> out, bool live) {
  stop();
  if (!frames || !out || info.timeUnit == 0) return false;
  codec_ = openVideoDecoder(info.videoCodec, info.width, info.height, info.videoExtradata);
  if (!codec_) return false;
  codec_->pkt_timebase = AVRational{1, static_cast<int>(std::min<uint32_t>(info.timeUnit, INT32_MAX))};
  frames_ = std::move(frames);
  out_ = std::move(out);
  live_ = live;
  timeUnit_ = info.timeUnit;
  sawKey_ = false;
  dropping_ = false;
  pacing_.reset();
  stop_ = false;
  ended_ = false;
  decoder_.setup(codec_.get(), &packets_);
  if (!decoder_.launch([this] { decodeLoop(); })) return false;
  try {
    reader_ = std::thread([this] { readLoop(); });
  } catch (const std::system_error&) {
    decoder_.shutdown();
    return false;
  }
  return true;
}

// One order for every stop: flag, reader joined (no more packets), decoder
// joined (no more pictures), then the codec goes.
void PushPlayback::stop() {
  stop_ = true;
  if (frames_) frames_->wake();
  if (reader_.joinable()) reader_.join();
  decoder_.shutdown();
  codec_.reset();
  ended_ = true;
  // The reader is joined: the tap sees nothing of a later run.
  setTap(nullptr);
}

bool PushPlayback::setTap(std::shared_ptr<FrameTap> tap) {
  const bool running = reader_.joinable() && !stop_;
  if (!running && tap) {
    tap->detach();
    return false;
  }
  std::shared_ptr<FrameTap> old;
  {
    std::lock_guard<std::mutex> lock(tapMutex_);
    if (tap_ != tap) old = std::move(tap_);
    tap_ = std::move(tap);
  }
  // Outside the lock: a tap's detach never waits on the reader.
  if (old) old->detach();
  return true;
}

void PushPlayback::readLoop() {
  while (!stop_) {
    MediaFrame frame = frames_->popWait(std::chrono::milliseconds(kPollMs));
    if (frame.empty()) continue;
    std::shared_ptr<FrameTap> tap;
    {
      std::lock_guard<std::mutex> lock(tapMutex_);
      tap = tap_;
    }
    if (tap) tap->offer(frame);
    handle(std::move(frame));
  }
}

void PushPlayback::handle(MediaFrame frame) {
  // Sound has its own decoder; here only pictures.
  if (frame.isAudio()) {
    if (audio_) audio_->offer(frame);
    return;
  }
  if (!live_) {
    // Recordings arrive faster than real time: hold them to their clock.
    int64_t wait = pacing_.waitBefore(frame.timeMs, SteadyClock::systemMs());
    for (int64_t slept = 0; slept < wait && !stop_; slept += kPollMs) {
      std::this_thread::sleep_for(std::chrono::milliseconds(std::min<int64_t>(kPollMs, wait - slept)));
    }
  }
  PacketPtr packet(av_packet_alloc());
  if (!packet || av_new_packet(packet.get(), static_cast<int>(frame.size())) < 0) return;
  std::memcpy(packet->data, frame.data.data(), frame.size());
  packet->pts = packet->dts = frame.timeMs;
  packet->stream_index = 0;
  const bool key = frame.isVideoKey();
  if (key) packet->flags |= AV_PKT_FLAG_KEY;
  queueVideo(std::move(packet), key);
}

// Nothing decodes before a key picture; a live backlog is cut at the next
// key picture, so the picture shown stays close to the camera's.
void PushPlayback::queueVideo(PacketPtr packet, bool key) {
  if (!sawKey_ && !key) {
    ++dropped_;
    return;
  }
  sawKey_ = true;
  if (live_) {
    const size_t queued = packets_.count();
    if (queued > kLiveBacklog) dropping_ = true;
    if (dropping_) {
      if (!key) {
        ++dropped_;
        return;
      }
      if (queued <= kLiveBacklog) dropping_ = false;
    }
  }
  if (!packets_.append(std::move(packet))) ++dropped_;
}

void PushPlayback::decodeLoop() {
  FramePtr frame(av_frame_alloc());
  if (!frame) return;
  while (!stop_) {
    if (decoder_.nextFrame(frame.get()) < 0) break;
    if (frame->width > 0 && frame->height > 0) {
      LiveTrace::picture(frame->data[0], frame->linesize[0], frame->width, frame->height);
      out_->put(frame.get());
    }
    av_frame_unref(frame.get());
  }
  ended_ = true;
}
