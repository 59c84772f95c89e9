/*
 * Turns queued video frames into pictures on one worker thread. loop sleeps until a run is wanted
 * and a description exists, then playRun opens a codec for that description and feeds it through
 * decode, which puts the pictures into out_. The run flags, the description and the generation
 * count pass between threads under mutex_. The worker may be waiting on changed_ or inside the
 * frame queue, so resume, pause and stop signal both.
 */
#include "player/render/SpeedPlayDecoder.h"

#include <chrono>
#include <cstring>

#include "cocos2d.h"
#include "player/decode/CorePacketQueue.h"

bool SpeedPlayDecoder::start(std::shared_ptr<FrameQueue> frames, std::shared_ptr<NewestPicture> out) {
  // Joins the thread of an earlier start first: it reads frames_ and out_ without the lock, and
  // assigning to a std::thread that is still joinable would terminate the program.
  stop();
  if (!frames || !out) return false;
  frames_ = std::move(frames);
  out_ = std::move(out);
  {
    std::lock_guard<std::mutex> guard(mutex_);
    // stop leaves this true, and a new loop would return at once if it stayed so.
    stopping_ = false;
    wanted_ = false;
  }
  try {
    thread_ = std::thread([this] { loop(); });
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

void SpeedPlayDecoder::publish(std::shared_ptr<const PushStreamInfo> description) {
  std::lock_guard<std::mutex> guard(mutex_);
  description_ = std::move(description);
  changed_.notify_all();
}

void SpeedPlayDecoder::resume() {
  {
    std::lock_guard<std::mutex> guard(mutex_);
    wanted_ = true;
    // Lets a run notice a pause and resume that both came between two of its checks: a run that
    // noted 4 and now reads 6 ends, although wanted_ is true again.
    ++generation_;
    changed_.notify_all();
  }
  if (frames_) frames_->wake();
}

void SpeedPlayDecoder::pause() {
  {
    std::lock_guard<std::mutex> guard(mutex_);
    wanted_ = false;
    ++generation_;
    changed_.notify_all();
  }
  if (frames_) frames_->wake();
}

void SpeedPlayDecoder::stop() {
  {
    std::lock_guard<std::mutex> guard(mutex_);
    stopping_ = true;
    changed_.notify_all();
  }
  if (frames_) frames_->wake();
  if (thread_.joinable()) thread_.join();
}

// Waits (without spinning) for a wanted run with a description, plays it,
// and waits again.
void SpeedPlayDecoder::loop() {
  for (;;) {
    std::shared_ptr<const PushStreamInfo> description;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [this] { return stopping_ || (wanted_ && description_); });
      if (stopping_) return;
      description = description_;  // the run keeps its own reference
    }
    playRun(*description);
  }
}

// The run ends when it was paused or resumed again (a resume after a new
// description starts a new run with it) or the player stops.
bool SpeedPlayDecoder::keepRunning() {
  std::lock_guard<std::mutex> guard(mutex_);
  return !stopping_ && wanted_;
}

void SpeedPlayDecoder::playRun(const PushStreamInfo& description) {
  uint64_t generation;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    generation = generation_;
  }
  CodecContextPtr codec =
      openVideoDecoder(description.videoCodec, description.width, description.height, description.videoExtradata);
  FramePtr picture(av_frame_alloc());
  if (!codec || !picture) {
    cocos2d::log("recorded player: the clip's video cannot be decoded (codec %d)",
                 static_cast<int>(description.videoCodec));
    // Waits for the next description or pause rather than retrying.
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return stopping_ || generation_ != generation; });
    return;
  }
  ++runs_;
  running_ = true;
  while (keepRunning()) {
    {
      std::lock_guard<std::mutex> guard(mutex_);
      if (generation_ != generation) break;
    }
    MediaFrame frame = frames_->popWait(std::chrono::milliseconds(kWaitMs));
    // An empty frame goes back to the flag checks above, so a wait that brought nothing cannot
    // outlast a pause or stop.
    if (frame.empty() || frame.isAudio()) continue;
    decode(codec.get(), frame, picture.get());
  }
  running_ = false;
}

void SpeedPlayDecoder::decode(AVCodecContext* codec, const MediaFrame& frame, AVFrame* picture) {
  PacketPtr packet(av_packet_alloc());
  // av_new_packet also allocates the zeroed padding that decoders may read past the data, which a
  // plain buffer of frame.size() bytes would lack.
  if (!packet || av_new_packet(packet.get(), static_cast<int>(frame.size())) < 0) return;
  std::memcpy(packet->data, frame.data.data(), frame.size());
  if (frame.isVideoKey()) packet->flags |= AV_PKT_FLAG_KEY;
  if (avcodec_send_packet(codec, packet.get()) < 0) return;
  bool gave = false;
  while (avcodec_receive_frame(codec, picture) == 0) {
    out_->put(picture);
    av_frame_unref(picture);
    ++decoded_;
    gave = true;
  }
  if (gave || !frame.isVideoKey()) return;
  // A null packet starts draining: the codec gives out the pictures it was still holding back.
  avcodec_send_packet(codec, nullptr);
  while (avcodec_receive_frame(codec, picture) == 0) {
    out_->put(picture);
    av_frame_unref(picture);
    ++decoded_;
  }
  // A drained codec refuses further packets until it is flushed.
  avcodec_flush_buffers(codec);
}
