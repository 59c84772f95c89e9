#include "devicehost/capture/H264StreamEncoder.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
}

#include "cocos2d.h"
#include "devicehost/stream/CameraServer.h"

H264StreamEncoder::H264StreamEncoder(PacketSink sink, std::function<int64_t()> nowUs,
                                     EncoderStats* stats)
    : sink_(std::move(sink)), nowUs_(std::move(nowUs)), stats_(stats ? stats : &EncoderStats::camera()) {
  if (!sink_) {
    sink_ = [](const uint8_t* unit, size_t n) { CameraServer::getInstance()->pushVideo(unit, n); };
  }
}

H264StreamEncoder::~H264StreamEncoder() { close(); }

int64_t H264StreamEncoder::now() {
  if (nowUs_) return nowUs_();
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

bool H264StreamEncoder::open(const std::string&, int width, int height, int frameRate,
                             int keyFrameInterval, int bitrate) {
  std::lock_guard<std::mutex> encoderGuard(encoderMutex_);
  freeCodec();
  {
    // Frames queued for the previous size or rate are stale now.
    std::lock_guard<std::mutex> queueGuard(queueMutex_);
    queue_.clear();
  }
  width_ = width;
  height_ = height;
  frameRate_ = frameRate;
  keyFrameInterval_ = keyFrameInterval;
  bitrate_ = bitrate;
  frameCounter_ = 0;
  frameSize_ = static_cast<size_t>(width) * height * 3 / 2;
  if (setUp()) return true;
  freeCodec();
  return false;
}

bool H264StreamEncoder::setUp() {
  if (width_ <= 0 || height_ <= 0 || (width_ & 1) || (height_ & 1) || frameRate_ <= 0) {
    cocos2d::log("H264StreamEncoder: cannot open %dx%d at %d fps", width_, height_, frameRate_);
    return false;
  }
  const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
  if (!codec) codec = avcodec_find_encoder(AV_CODEC_ID_H264);
  if (!codec) {
    cocos2d::log("H264StreamEncoder: no H.264 encoder");
    return false;
  }
  codec_ = avcodec_alloc_context3(codec);
  if (!codec_) return false;
  codec_->bit_rate = bitrate_;
  codec_->width = width_;
  codec_->height = height_;
  codec_->time_base = AVRational{1, frameRate_};
  codec_->framerate = AVRational{frameRate_, 1};
  codec_->gop_size = keyFrameInterval_;
  codec_->pix_fmt = AV_PIX_FMT_YUV420P;
  codec_->max_b_frames = 0;
  // Slice threads (frame threads would hold frames back): each frame is
  // split into one slice per thread and is done when its last slice is.
  // Two threads, not one per core: a 720p frame is a few milliseconds of
  // work at this preset, so eight slices of it wait longer for eight threads
  // to be woken and joined than they save, most of all on a busy machine;
  // at 1080p two keep pace with more.
  codec_->thread_count = std::min(2u, std::max(1u, std::thread::hardware_concurrency()));
  codec_->thread_type = FF_THREAD_SLICE;
  // No global header: the encoder then repeats SPS and PPS in front of every
  // IDR, which the live-stream buffers and late joiners rely on. veryfast +
  // zerolatency keep a frame's encode within its interval without lookahead;
  // no scene-cut IDRs, so key frames come exactly every gop frames.
  av_opt_set(codec_->priv_data, "preset", "veryfast", 0);
  av_opt_set(codec_->priv_data, "tune", "zerolatency", 0);
  av_opt_set(codec_->priv_data, "x264-params", "scenecut=0", 0);
  // A key frame asked for (a viewer joined) is an IDR with its headers.
  av_opt_set(codec_->priv_data, "forced-idr", "1", 0);
  int err = avcodec_open2(codec_, codec, nullptr);
  if (err < 0) {
    cocos2d::log("H264StreamEncoder: codec open failed: %d", err);
    return false;
  }
  picture_ = av_frame_alloc();
  packet_ = av_packet_alloc();
  if (!picture_ || !packet_) return false;
  picture_->format = AV_PIX_FMT_YUV420P;
  picture_->width = width_;
  picture_->height = height_;
  picture_->pts = 0;
  // Alignment 1: the three planes lie back to back as in the capture frames,
  // so one copy fills the picture.
  int size = av_image_alloc(picture_->data, picture_->linesize, width_, height_, AV_PIX_FMT_YUV420P, 1);
  if (size < 0 || static_cast<size_t>(size) != frameSize_) {
    cocos2d::log("H264StreamEncoder: picture buffer %d bytes, expected %zu", size, frameSize_);
    if (size >= 0) av_freep(&picture_->data[0]);
    return false;
  }
  return true;
}

void H264StreamEncoder::freeCodec() {
  avcodec_free_context(&codec_);
  if (picture_) av_freep(&picture_->data[0]);
  av_frame_free(&picture_);
  av_packet_free(&packet_);
}

void H264StreamEncoder::close() {
  std::lock_guard<std::mutex> encoderGuard(encoderMutex_);
  {
    std::lock_guard<std::mutex> queueGuard(queueMutex_);
    queue_.clear();
  }
  freeCodec();
}

bool H264StreamEncoder::isOpen() {
  std::lock_guard<std::mutex> guard(encoderMutex_);
  return codec_ != nullptr;
}

void H264StreamEncoder::pushFrame(std::vector<uint8_t> frame) {
  {
    std::lock_guard<std::mutex> guard(queueMutex_);
    if (queue_.size() >= kMaxQueued) {
      queue_.pop_front();
      ++dropped_;
    }
    queue_.push_back(std::move(frame));
  }
  queueCv_.notify_one();
}

void H264StreamEncoder::run() {
  for (;;) {
    std::vector<uint8_t> frame;
    {
      std::unique_lock<std::mutex> lock(queueMutex_);
      queueCv_.wait(lock, [this] { return !running_ || !queue_.empty(); });
      if (!running_) return;
      frame = std::move(queue_.front());
      queue_.pop_front();
    }
    // The queue lock is released first: the capture thread keeps pushing
    // while a frame encodes, and a restart waits only for this one frame.
    std::lock_guard<std::mutex> encoderGuard(encoderMutex_);
    encode(frame);
  }
}

void H264StreamEncoder::setRunning() {
  std::lock_guard<std::mutex> guard(queueMutex_);
  running_ = true;
}

void H264StreamEncoder::stop() {
  {
    std::lock_guard<std::mutex> guard(queueMutex_);
    running_ = false;
  }
  queueCv_.notify_all();
  close();
}

void H264StreamEncoder::encode(const std::vector<uint8_t>& frame) {
  if (!codec_ || !picture_) return;
  // A frame of another size (queued across a restart) would overrun or
  // underfill the picture.
  if (frame.size() != frameSize_) return;
  std::memcpy(picture_->data[0], frame.data(), frameSize_);
  picture_->pict_type = keyFrameWanted_.exchange(false) ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
  if (avcodec_send_frame(codec_, picture_) < 0) return;
  drain();
  ++frameCounter_;
  ++picture_->pts;
}

void H264StreamEncoder::drain() {
  // One frame may give zero or more packets.
  while (avcodec_receive_packet(codec_, packet_) == 0) {
    if (packet_->size > 0) {
      sink_(packet_->data, static_cast<size_t>(packet_->size));
      stats_->onPacket(static_cast<size_t>(packet_->size), now());
    }
    av_packet_unref(packet_);
  }
}

size_t H264StreamEncoder::queuedFrames() {
  std::lock_guard<std::mutex> guard(queueMutex_);
  return queue_.size();
}

int64_t H264StreamEncoder::droppedFrames() {
  std::lock_guard<std::mutex> guard(queueMutex_);
  return dropped_;
}

int H264StreamEncoder::bitrate() {
  std::lock_guard<std::mutex> guard(encoderMutex_);
  return bitrate_;
}

int H264StreamEncoder::framesEncoded() {
  std::lock_guard<std::mutex> guard(encoderMutex_);
  return frameCounter_;
}
