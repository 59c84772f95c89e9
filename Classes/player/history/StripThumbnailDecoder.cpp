/*
 * Turns key frame records into small RGBA pictures on a worker thread. submit fills jobs_ and
 * takeResults empties results_; in between, loop takes the front job and runs decode and scale on
 * it without the lock. mutex_ covers both queues, the flags and the counters, while the decoder
 * and scaler are touched by the worker alone. A failed job only raises a counter, so its caller
 * gets no result.
 */
#include "player/history/StripThumbnailDecoder.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include "cocos2d.h"
#include "core/media/MediaPacketHeader.h"
#include "player/decode/CorePacketQueue.h"
#include "player/decode/NewestPicture.h"

// The announced length must match the bytes behind the header exactly: a 9-byte header announcing
// 5000 bytes needs a record of 5009. out is written only after every check has passed.
bool StripThumbnailDecoder::parseRecord(const std::string& record, MediaFrame* out) {
  if (record.size() < MediaPacketHeader::kSize) return false;
  MediaPacketHeader h;
  if (!MediaPacketHeader::readWire(reinterpret_cast<const uint8_t*>(record.data()), &h)) return false;
  const size_t payload = record.size() - MediaPacketHeader::kSize;
  if (h.isAudio() || h.size == 0 || h.size > kMaxPayload || h.size != payload) {
    cocos2d::log("strip: key frame record refused (type %u, size %u, %zu bytes)", h.hostType(), h.size, payload);
    return false;
  }
  out->flags = h.type;  // bit 0 audio, bit 1 key frame, as MediaFrame reads them
  out->timeMs = h.time;
  out->data.assign(record.begin() + MediaPacketHeader::kSize, record.end());
  return true;
}

bool StripThumbnailDecoder::start() {
  // Done before locking, since stop takes the same mutex. The new thread then blocks on that mutex
  // until start returns.
  if (thread_.joinable()) stop();
  std::lock_guard<std::mutex> guard(mutex_);
  stopping_ = false;
  try {
    thread_ = std::thread([this] { loop(); });
  } catch (const std::system_error&) {
    return false;
  }
  running_ = true;
  return true;
}

void StripThumbnailDecoder::stop() {
  {
    std::lock_guard<std::mutex> guard(mutex_);
    stopping_ = true;
    jobs_.clear();
    wake_.notify_all();
  }
  // Joined without the lock: the worker needs mutex_ to see stopping_ and to store its last
  // result, and would never end otherwise.
  if (thread_.joinable()) thread_.join();
  std::lock_guard<std::mutex> guard(mutex_);
  running_ = false;
}

void StripThumbnailDecoder::submit(StripThumbnailJob job) {
  std::lock_guard<std::mutex> guard(mutex_);
  auto same = std::find_if(jobs_.begin(), jobs_.end(), [&](const StripThumbnailJob& j) { return j.ticket == job.ticket; });
  // A replaced job keeps its place in the queue; a new one joins the back, and with 32 waiting it
  // pushes out the front one.
  if (same != jobs_.end()) {
    *same = std::move(job);
  } else {
    if (jobs_.size() >= kMaxJobs) jobs_.pop_front();
    jobs_.push_back(std::move(job));
  }
  wake_.notify_one();
}

// Reaches waiting jobs only; one the worker has already taken can still give a result.
void StripThumbnailDecoder::cancel(uint64_t ticket) {
  std::lock_guard<std::mutex> guard(mutex_);
  jobs_.erase(std::remove_if(jobs_.begin(), jobs_.end(), [&](const StripThumbnailJob& j) { return j.ticket == ticket; }),
              jobs_.end());
}

std::vector<StripThumbnail> StripThumbnailDecoder::takeResults() {
  std::vector<StripThumbnail> out;
  std::lock_guard<std::mutex> guard(mutex_);
  out.swap(results_);
  return out;
}

bool StripThumbnailDecoder::running() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return running_;
}

uint64_t StripThumbnailDecoder::decoded() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return decoded_;
}

uint64_t StripThumbnailDecoder::failed() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return failed_;
}

uint64_t StripThumbnailDecoder::wakeups() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return wakeups_;
}

// Sleeps on the condition until a job or the stop arrives; the decoding
// runs outside the lock so the UI thread never waits for it.
void StripThumbnailDecoder::loop() {
  for (;;) {
    StripThumbnailJob job;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      // The condition is tested before sleeping, so a job submitted during a decode is picked up
      // without a new signal. wakeups_ therefore also counts passes that found work at once, and
      // the one that ends the loop.
      wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      ++wakeups_;
      if (stopping_) break;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    StripThumbnail result;
    const bool ok = decode(job, &result);
    std::lock_guard<std::mutex> guard(mutex_);
    if (!ok) {
      ++failed_;
      continue;
    }
    ++decoded_;
    if (results_.size() >= kMaxResults) results_.erase(results_.begin());
    results_.push_back(std::move(result));
  }
  // Once codec_ is null, openFor opens afresh after the next start, whatever description is still
  // stored.
  sws_freeContext(sws_);
  sws_ = nullptr;
  codec_.reset();
}

// The decoder stays open while jobs bring the same description (clips of
// one camera mostly do).
bool StripThumbnailDecoder::openFor(const StripThumbnailJob& job) {
  if (codec_ && job.codec == openCodec_ && job.width == openWidth_ && job.height == openHeight_ &&
      job.extradata == openExtradata_)
    return true;
  // The description is stored even when opening fails; codec_ is then null, so the next job tries
  // again instead of matching it.
  codec_ = openVideoDecoder(job.codec, job.width, job.height, job.extradata);
  openCodec_ = job.codec;
  openWidth_ = job.width;
  openHeight_ = job.height;
  openExtradata_ = job.extradata;
  return codec_ != nullptr;
}

// Takes the pictures the decoder has ready, keeping the last; a decoder
// that holds a lone key frame back (reordering for B frames) is drained.
bool StripThumbnailDecoder::receivePicture(AVFrame* picture) {
  bool got = false;
  FramePtr scratch(av_frame_alloc());
  if (!scratch) return false;
  // avcodec_receive_frame clears the frame it is given even when it has nothing to return, so
  // scratch takes that and picture keeps the last good one. av_frame_move_ref overwrites its
  // target, hence the unref first.
  while (avcodec_receive_frame(codec_.get(), scratch.get()) == 0) {
    av_frame_unref(picture);
    av_frame_move_ref(picture, scratch.get());
    got = true;
  }
  if (got) return true;
  // A null packet starts draining: the decoder gives out what it held back and takes no more
  // packets until decode flushes it.
  avcodec_send_packet(codec_.get(), nullptr);
  while (avcodec_receive_frame(codec_.get(), scratch.get()) == 0) {
    av_frame_unref(picture);
    av_frame_move_ref(picture, scratch.get());
    got = true;
  }
  return got;
}

bool StripThumbnailDecoder::decode(StripThumbnailJob& job, StripThumbnail* out) {
  if (job.frame.empty() || job.frame.size() > kMaxPayload || job.extradata.size() > kMaxExtradata) return false;
  if (job.width < 0 || job.height < 0 || job.width > kMaxPictureSide || job.height > kMaxPictureSide) return false;
  if (!isAllowedDecoder(job.codec) || !openFor(job)) return false;
  PacketPtr packet(av_packet_alloc());
  FramePtr picture(av_frame_alloc());
  // av_new_packet adds the zeroed padding that decoders may read past the data.
  if (!packet || !picture || av_new_packet(packet.get(), static_cast<int>(job.frame.size())) < 0) return false;
  std::memcpy(packet->data, job.frame.data.data(), job.frame.size());
  packet->pts = packet->dts = job.frame.timeMs;
  if (job.frame.isVideoKey()) packet->flags |= AV_PKT_FLAG_KEY;
  bool ok = avcodec_send_packet(codec_.get(), packet.get()) >= 0 && receivePicture(picture.get());
  // Every thumbnail is one key frame on its own: nothing carries over.
  avcodec_flush_buffers(codec_.get());
  if (!ok) {
    cocos2d::log("strip: the key frame of %s gave no picture", job.path.c_str());
    return false;
  }
  out->ticket = job.ticket;
  out->path = std::move(job.path);
  out->eventTime = job.eventTime;
  return scale(picture.get(), out);
}

bool StripThumbnailDecoder::scale(const AVFrame* picture, StripThumbnail* out) {
  const int w = picture->width, h = picture->height;
  const auto format = static_cast<AVPixelFormat>(picture->format);
  if (w <= 0 || h <= 0 || w > kMaxPictureSide || h > kMaxPictureSide || !av_pix_fmt_desc_get(format)) return false;
  // Height in proportion, rounded to nearest: 1920x1080 gives (108000 + 960) / 1920 = 56. The
  // clamp squeezes rather than crops: a 100x400 picture becomes 100x200.
  const int outH = std::clamp(static_cast<int>((static_cast<int64_t>(kIconWidth) * h + w / 2) / w), 1, kMaxIconHeight);
  // Reuses the scaler while sizes and format repeat; otherwise the old one is freed, so sws_ must
  // take the returned pointer.
  sws_ = sws_getCachedContext(sws_, w, h, format, kIconWidth, outH, AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr,
                              nullptr);
  if (!sws_) return false;
  // swscale writes past a row's end and the last row in vector blocks: it
  // gets a frame of FFmpeg's own alignment, the icon is copied out of it.
  FramePtr icon(av_frame_alloc());
  if (!icon) return false;
  icon->width = kIconWidth;
  icon->height = outH;
  icon->format = AV_PIX_FMT_RGBA;
  if (av_frame_get_buffer(icon.get(), 0) < 0) return false;
  if (sws_scale(sws_, picture->data, picture->linesize, 0, h, icon->data, icon->linesize) != outH) return false;
  const size_t rowBytes = static_cast<size_t>(kIconWidth) * 4;
  out->rgba.resize(rowBytes * outH);
  // Row by row, because linesize may exceed the 400 bytes of a 100-pixel row, while rgba has no
  // gaps.
  for (int y = 0; y < outH; ++y)
    std::memcpy(out->rgba.data() + rowBytes * y, icon->data[0] + static_cast<size_t>(icon->linesize[0]) * y, rowBytes);
  out->width = kIconWidth;
  out->height = outH;
  return true;
}
