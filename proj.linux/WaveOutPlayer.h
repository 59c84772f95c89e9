// The speaker: pulls 8000 Hz mono 16-bit PCM from one callback, like the
// waveOut feeder. Sinks: the sound card (SDL2 playback; SDL's thread pulls)
// or a file that receives what is played, fed by our own thread in real
// time. When the callback has nothing, the file feeder sleeps until wake()
// or stop; the sound card plays silence. open/close on the owner's thread;
// the callback is swapped under the lock and called outside it.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class WaveOutPlayer {
 public:
  // One pull asks for at most this many bytes (1024 samples).
  static constexpr size_t kBufferBytes = 2048;

  // Fills up to capacity bytes; returns the bytes produced (0: nothing).
  using PullCallback = std::function<size_t(uint8_t* buffer, size_t capacity)>;

  static WaveOutPlayer* getInstance();
  WaveOutPlayer() = default;
  ~WaveOutPlayer();

  // path "" plays through the sound card (the default unless
  // ORVENDALE_SPEAKER_FILE names a file). Takes effect at the next open.
  void setOutputFile(std::string path);
  // 0 on success. A second open logs "error3847: reopen", keeps the first
  // callback and returns 0. -1 when no output can be opened.
  int open(int sampleRate, int channels, PullCallback callback);
  int close();
  bool isOpen();
  // Data may be waiting: a sleeping file feeder pulls again.
  void wake();

 private:
  bool openDevice(int sampleRate, int channels);
  void runFileFeeder(std::string path, int sampleRate);
  size_t pull(uint8_t* buffer, size_t capacity);
  static void sdlCallback(void* self, uint8_t* stream, int len);

  std::mutex mutex_;
  std::condition_variable wakeCv_;
  PullCallback callback_;  // under mutex_
  bool open_ = false;      // under mutex_
  bool stop_ = false;      // under mutex_
  bool woken_ = false;     // under mutex_
  bool fileSet_ = false;   // under mutex_
  std::string file_;       // under mutex_
  uint32_t device_ = 0;    // owner thread
  std::vector<uint8_t> pending_;  // SDL thread only: the rest of the last pull
  std::thread feeder_;
};
