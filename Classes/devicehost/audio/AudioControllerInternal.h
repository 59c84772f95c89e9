// The state of one audio controller: its codecs, the playback queue, the
// talk state and the microphone callbacks. The UI thread pushes packets and
// sets callbacks; the microphone thread delivers PCM; the speaker's thread
// pulls. Queue, talk state and callbacks are under one lock, never held
// while a callback or a codec runs; each codec belongs to one thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>

#include "devicehost/audio/AacDecoder.h"
#include "devicehost/audio/AacEncoder.h"
#include "devicehost/audio/AudioPacket.h"

class AudioControllerInternal {
 public:
  using PcmCallback = std::function<void(const std::string& pcm, int level)>;
  using AacCallback = std::function<void(const std::string& aac)>;

  explicit AudioControllerInternal(int mode);
  int mode() const { return mode_; }

  void setPcmCallback(PcmCallback callback);
  void setAacCallback(AacCallback callback);
  bool pushPacket(const std::string& bytes, bool isAac);
  void clearPackets();
  int packetCount();
  void setTalkState(int state);
  int getTalkState();

  // The microphone's data while this controller is the capture sink.
  void onMicData(const uint8_t* pcm, size_t n);
  // One speaker buffer from the oldest packet; 0 when none or it does not play.
  size_t pull(uint8_t* out, size_t capacity);

 private:
  const int mode_;
  AacEncoder encoder_;  // microphone thread
  AacDecoder decoder_;  // speaker thread
  std::mutex mutex_;
  std::deque<AudioPacket> packets_;  // under mutex_
  int talkState_ = 0;                // under mutex_
  PcmCallback pcmCallback_;          // under mutex_
  AacCallback aacCallback_;          // under mutex_
};
