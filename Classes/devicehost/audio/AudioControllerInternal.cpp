/*
 * Moves sound both ways for one controller. Packets queued by pushPacket are taken oldest first by
 * pull for the speaker, while microphone PCM goes from onMicData to the PCM callback as it comes
 * and to the AAC callback once encoded. The two directions meet in the queue and the talk state,
 * because a waiting packet or talk state 1 silences the microphone path. A packet is used up by
 * the pull that takes it, whether or not it plays.
 */
#include "devicehost/audio/AudioControllerInternal.h"

#include <cstring>

#include "WaveOutPlayer.h"
#include "cocos2d.h"
#include "devicehost/audio/PcmLevel.h"

namespace {
constexpr int kSampleRate = 8000;
// 1024 samples: one AAC frame.
constexpr size_t kFrameBytes = 2048;
}  // namespace

AudioControllerInternal::AudioControllerInternal(int mode) : mode_(mode) {
  if (mode_ == 2) return;
  // Talk (1) sends ADTS frames to a viewer; the other modes hand raw frames on.
  encoder_.open(kSampleRate, 1, mode_ == 1);
  decoder_.open(true);
}

void AudioControllerInternal::setPcmCallback(PcmCallback callback) {
  std::lock_guard<std::mutex> guard(mutex_);
  pcmCallback_ = std::move(callback);
}

void AudioControllerInternal::setAacCallback(AacCallback callback) {
  std::lock_guard<std::mutex> guard(mutex_);
  aacCallback_ = std::move(callback);
}

bool AudioControllerInternal::pushPacket(const std::string& bytes, bool isAac) {
  if (bytes.empty() || bytes.size() > AudioPacket::kMaxBytes) {
    cocos2d::log("AudioController: packet of %zu bytes refused (limit %zu)", bytes.size(),
                 AudioPacket::kMaxBytes);
    return false;
  }
  {
    std::lock_guard<std::mutex> guard(mutex_);
    packets_.push_back(AudioPacket{isAac, bytes});
  }
  // Woken only after the packet is in the queue and the lock is released, so a pull that follows
  // finds it and need not wait.
  WaveOutPlayer::getInstance()->wake();
  return true;
}

void AudioControllerInternal::clearPackets() {
  std::lock_guard<std::mutex> guard(mutex_);
  packets_.clear();
}

int AudioControllerInternal::packetCount() {
  std::lock_guard<std::mutex> guard(mutex_);
  return static_cast<int>(packets_.size());
}

void AudioControllerInternal::setTalkState(int state) {
  std::lock_guard<std::mutex> guard(mutex_);
  talkState_ = state;
}

int AudioControllerInternal::getTalkState() {
  std::lock_guard<std::mutex> guard(mutex_);
  return talkState_;
}

void AudioControllerInternal::onMicData(const uint8_t* pcm, size_t n) {
  PcmCallback pcmCallback;
  AacCallback aacCallback;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    // Half duplex: the microphone would pick up what the speaker plays.
    if (talkState_ == 1 || !packets_.empty()) return;
    // Copies are called below, so a setter may replace a callback meanwhile, even from inside the
    // callback. The old one can still run once after it was replaced.
    pcmCallback = pcmCallback_;
    aacCallback = aacCallback_;
  }
  if (pcmCallback) pcmCallback(std::string(reinterpret_cast<const char*>(pcm), n), pcmLevel(pcm, n));
  if (!aacCallback || !encoder_.isOpen()) return;
  std::string aac;
  // Cuts the PCM into encoder frames: 5000 bytes become 1024, 1024 and 452 samples. An odd last
  // byte is left out, since it is half a sample.
  for (size_t off = 0; off + 1 < n; off += kFrameBytes) {
    size_t bytes = std::min(kFrameBytes, n - off) & ~size_t{1};
    int16_t samples[kFrameBytes / 2];
    std::memcpy(samples, pcm + off, bytes);
    encoder_.encode(samples, static_cast<int>(bytes / 2), &aac);
  }
  if (!aac.empty()) aacCallback(aac);
}

size_t AudioControllerInternal::pull(uint8_t* out, size_t capacity) {
  AudioPacket packet;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    if (packets_.empty()) return 0;
    packet = std::move(packets_.front());
    packets_.pop_front();
  }
  const auto* data = reinterpret_cast<const uint8_t*>(packet.data.data());
  if (packet.isAac) return decoder_.decode(data, packet.data.size(), out, capacity);
  if (packet.data.size() > capacity) return 0;  // as on Windows: too long to play
  std::memcpy(out, data, packet.data.size());
  return packet.data.size();
}
