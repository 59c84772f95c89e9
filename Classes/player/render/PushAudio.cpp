/*
 * Decodes pushed audio packets on a worker and lets the output device pull the resulting PCM. Data
 * passes from offer through packets_, decodeLoop and converter_ into pcm_, which pull empties. A
 * start builds the PCM queue before it opens the device, launches the worker after that, and sets
 * running_ last, so offer drops frames until the whole chain stands.
 */
#include "player/render/PushAudio.h"

#include <cstring>

#include "cocos2d.h"
#include "player/decode/NewestPicture.h"

bool PushAudio::start(const PushAudioInfo& info, std::unique_ptr<AudioOutput> output) {
  stop();
  if (!output || info.sampleRate <= 0 || info.sampleRate > 192000) return false;
  AVCodecParameters* params = avcodec_parameters_alloc();
  if (!params) return false;
  params->codec_type = AVMEDIA_TYPE_AUDIO;
  params->codec_id = info.codec;
  params->sample_rate = info.sampleRate;
  av_channel_layout_default(&params->ch_layout, info.channels > 0 ? info.channels : 1);
  if (!info.extradata.empty()) {
    // The decoder may read past the end of extradata, so FFmpeg requires this zeroed padding.
    params->extradata = static_cast<uint8_t*>(av_mallocz(info.extradata.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    if (params->extradata) {
      std::memcpy(params->extradata, info.extradata.data(), info.extradata.size());
      params->extradata_size = static_cast<int>(info.extradata.size());
    }
  }
  codec_ = openDecoder(params);
  avcodec_parameters_free(&params);
  if (!codec_) return false;
  converter_ = std::make_unique<PcmConverter>(info.sampleRate, kOutputChannels);
  // Replaces the last run's queue, which stop leaves in place: a pointer from output() is good
  // only until here.
  pcm_ = std::make_unique<PcmOutputQueue>(converter_->bytesPerSecond(), converter_->blockAlign());
  device_ = std::move(output);
  if (!device_->open(info.sampleRate, kOutputChannels,
                     [this](uint8_t* buffer, size_t capacity) { return pull(buffer, capacity); })) {
    cocos2d::log("live audio: no output for %d Hz", info.sampleRate);
    device_.reset();
    codec_.reset();
    return false;
  }
  // Cleared before the launch, or the worker would see the last stop and leave at once.
  stop_ = false;
  decoder_.setup(codec_.get(), &packets_);
  if (!decoder_.launch([this] { decodeLoop(); })) {
    device_->close();
    device_.reset();
    codec_.reset();
    return false;
  }
  running_ = true;
  return true;
}

// Worker first (no more sound queued), then the device (no more pulls),
// then the codec.
void PushAudio::stop() {
  stop_ = true;
  decoder_.shutdown();
  if (device_) device_->close();
  device_.reset();
  codec_.reset();
  running_ = false;
}

// Under soundMutex_ with the worker's append: once sound is off, no sound
// decoded before can still be queued behind the clear.
void PushAudio::setSoundOn(bool on) {
  std::lock_guard<std::mutex> guard(soundMutex_);
  soundOn_ = on;
  if (on) return;
  packets_.clear();
  if (pcm_) pcm_->clear();
}

void PushAudio::offer(const MediaFrame& frame) {
  if (!soundOn_ || !running_ || frame.empty()) return;
  // When full, the new packet is dropped and the older ones keep their place.
  if (packets_.count() >= kMaxQueuedPackets) return;
  PacketPtr packet(av_packet_alloc());
  if (!packet || av_new_packet(packet.get(), static_cast<int>(frame.size())) < 0) return;
  std::memcpy(packet->data, frame.data.data(), frame.size());
  packet->pts = packet->dts = frame.timeMs;
  packets_.append(std::move(packet));
}

void PushAudio::decodeLoop() {
  FramePtr frame(av_frame_alloc());
  if (!frame) return;
  std::vector<uint8_t> pcm;
  while (!stop_) {
    if (decoder_.nextFrame(frame.get()) < 0) break;
    pcm.clear();
    bool queued = false;
    if (converter_->convert(frame.get(), &pcm) && !pcm.empty()) {
      // Conversion runs outside the lock; the switch is read under it, so a frame decoded before
      // sound went off is not queued.
      std::lock_guard<std::mutex> guard(soundMutex_);
      if (soundOn_) {
        pcm_->append(pcm.data(), pcm.size());
        queued = true;
      }
    }
    if (queued) {
      ++decoded_;
      device_->wake();
    }
    av_frame_unref(frame.get());
  }
}

size_t PushAudio::pull(uint8_t* buffer, size_t capacity) {
  // With sound off the buffer is filled with silence and the queue is left untouched.
  if (!soundOn_) {
    std::memset(buffer, 0, capacity);
    return 0;
  }
  return pcm_->pull(buffer, capacity);
}
