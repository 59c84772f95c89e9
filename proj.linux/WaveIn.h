// The microphone: 8000 Hz mono 16-bit PCM handed to one callback in
// buffers, like waveIn's. Sources: the sound card (SDL2 capture, its
// callback thread delivers), or a stand-in on our own thread paced in real
// time: a PCM file (looped) or a tone. A missing sound card falls back to
// the tone. start/stop/setSource on the owner's thread; the callback and
// source are swapped under the lock and called outside it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "StopFlag.h"

class WaveIn {
 public:
  static constexpr int kSampleRate = 8000;
  // Two buffers of this size cycle in the Windows device: 640 ms each.
  static constexpr size_t kBufferBytes = 10240;

  struct Source {
    // kNone: a PC without a microphone; capture runs and nothing arrives.
    enum Kind { kDevice, kFile, kTone, kNone };
    Kind kind = kDevice;
    std::string path;         // kFile: raw S16LE mono 8000 Hz
    int toneHz = 440;         // kTone
    int amplitude = 8000;     // kTone, of 32767
    size_t bufferBytes = kBufferBytes;
  };
  using DataCallback = std::function<void(const uint8_t* pcm, size_t n)>;

  static WaveIn* getInstance();
  WaveIn() = default;
  ~WaveIn();

  // Takes effect at the next start. The default: ORVENDALE_MIC_FILE names a
  // PCM file, ORVENDALE_MIC=tone asks for the tone, else the sound card.
  void setSource(Source source);
  void setCallback(DataCallback callback);
  bool start();
  void stop();
  bool isRunning();
  // Which source the running capture uses (the tone after a failed device).
  Source::Kind activeKind();

  // The tone's samples from sample index first on.
  static void makeTone(int16_t* out, size_t samples, uint64_t first, int hz, int amplitude);

 private:
  static Source defaultSource();
  bool openDevice();
  void runStandIn(Source source);
  void deliver(const uint8_t* pcm, size_t n);
  static void sdlCallback(void* self, uint8_t* stream, int len);

  std::mutex mutex_;
  bool sourceSet_ = false;   // under mutex_
  Source source_;            // under mutex_
  DataCallback callback_;    // under mutex_
  bool running_ = false;     // under mutex_
  Source::Kind active_ = Source::kDevice;  // under mutex_
  uint32_t device_ = 0;      // SDL device id; owner thread
  std::vector<uint8_t> staging_;  // SDL thread only: fills one buffer
  StopFlag stop_;
  std::thread thread_;
};
