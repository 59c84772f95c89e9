// The sound of a pushed stream: audio frames offered by the push reader
// go, while sound is on, to a decoder whose worker converts each decoded
// frame to the device's PCM and queues at most 150 ms of it for the output
// to pull. Started and stopped on the UI thread; stop joins the worker and
// closes the output, in that order, so nothing plays after it returns.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "player/decode/AudioOutput.h"
#include "player/decode/CodecOpen.h"
#include "player/decode/CoreDecoder.h"
#include "player/decode/CorePacketQueue.h"
#include "player/decode/MediaFrame.h"
#include "player/decode/PcmConverter.h"
#include "player/decode/PcmOutputQueue.h"

struct PushAudioInfo {
  AVCodecID codec = AV_CODEC_ID_NONE;
  int sampleRate = 0;
  int channels = 0;
  std::vector<uint8_t> extradata;  // AudioSpecificConfig for AAC
};

class PushAudio {
 public:
  // The device plays mono at the stream's rate (cameras send 8 or 16 kHz
  // mono); stereo sources are mixed down by the converter.
  static constexpr int kOutputChannels = 1;
  // Compressed audio waiting for the decoder: about 5 s of AAC frames.
  static constexpr size_t kMaxQueuedPackets = 256;

  PushAudio() = default;
  PushAudio(const PushAudio&) = delete;
  PushAudio& operator=(const PushAudio&) = delete;
  ~PushAudio() { stop(); }

  // false when the codec is not allowed or the output cannot open.
  bool start(const PushAudioInfo& info, std::unique_ptr<AudioOutput> output);
  void stop();
  bool running() const { return running_; }

  // Sound off keeps nothing: what is offered meanwhile is dropped, and the
  // sound already queued goes.
  void setSoundOn(bool on);
  bool soundOn() const { return soundOn_; }
  // The push reader's thread.
  void offer(const MediaFrame& frame);

  const PcmOutputQueue* output() const { return pcm_.get(); }
  uint64_t decodedFrames() const { return decoded_; }

 private:
  void decodeLoop();
  size_t pull(uint8_t* buffer, size_t capacity);

  CodecContextPtr codec_;
  CorePacketQueue packets_;
  CoreDecoder decoder_;
  std::unique_ptr<PcmConverter> converter_;  // decode thread while running
  std::unique_ptr<PcmOutputQueue> pcm_;
  std::unique_ptr<AudioOutput> device_;
  std::mutex soundMutex_;  // the switch of soundOn_ with the queue's clear
  std::atomic<bool> soundOn_{false};
  std::atomic<bool> stop_{false};
  std::atomic<bool> running_{false};
  std::atomic<uint64_t> decoded_{0};
};
