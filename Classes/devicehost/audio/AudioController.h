// The audio engine as its users see it: a handle on one controller's state
// (AudioControllerInternal) plus the process-wide routing of the one
// microphone and the one speaker. Mode 1 (talk, and the camera) and other
// modes but 2 take the microphone (the capture sink); modes other than 1
// answer the speaker when no capture sink exists (the fallback player).
// Any thread; the routing is under its own lock and hands out shared
// references, so a controller being destroyed is never called half gone.
#pragma once

#include <memory>
#include <string>

#include "devicehost/audio/AudioControllerInternal.h"

class AudioController {
 public:
  explicit AudioController(int mode);
  ~AudioController();
  AudioController(const AudioController&) = delete;
  AudioController& operator=(const AudioController&) = delete;

  void setPcmCallback(AudioControllerInternal::PcmCallback callback);
  void setAacCallback(AudioControllerInternal::AacCallback callback);
  // False for an empty packet or one over AudioPacket::kMaxBytes.
  bool pushPacket(const std::string& bytes, bool isAac);
  void clearAudioPackets();
  int getPacketCount();
  void setTalkState(int state);
  int getTalkState();
  void startMic();
  void stopMic();

  int mode() const { return internal_->mode(); }

  // The routing, as the microphone and the speaker call it.
  static void deliverMicData(const uint8_t* pcm, size_t n);
  static size_t pullPlayback(uint8_t* out, size_t capacity);

 private:
  std::shared_ptr<AudioControllerInternal> internal_;
};

// Opens the speaker at the rate and channels, pulling from the routing.
bool openAudioOutput(int sampleRate, int channels);
void closeAudioOutput();
