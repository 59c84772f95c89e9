/*
 * Plays sound by pulling it from a callback. open() chooses the sink: SDL's thread, which comes in
 * through sdlCallback(), or a feeder thread that writes to a file at playing speed. Both get their
 * data from pull(), which copies the callback under the lock and calls it outside. close() removes
 * the callback, wakes the feeder and waits until neither thread is running.
 */
#include "WaveOutPlayer.h"

#include "cocos2d.h"
#include <SDL.h>


#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

WaveOutPlayer* WaveOutPlayer::getInstance() {
  static WaveOutPlayer* instance = new WaveOutPlayer();
  return instance;
}

WaveOutPlayer::~WaveOutPlayer() { close(); }

void WaveOutPlayer::setOutputFile(std::string path) {
  std::lock_guard<std::mutex> guard(mutex_);
  file_ = std::move(path);
  fileSet_ = true;
}

bool WaveOutPlayer::isOpen() {
  std::lock_guard<std::mutex> guard(mutex_);
  return open_;
}

int WaveOutPlayer::open(int sampleRate, int channels, PullCallback callback) {
  std::string file;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    if (open_) {
      cocos2d::log("error3847: reopen");
      return 0;
    }
    file = file_;
    if (!fileSet_) {
      const char* env = std::getenv("ORVENDALE_SPEAKER_FILE");
      file = env ? env : "";
    }
    callback_ = std::move(callback);
    // Flags left by the last close() or wake() are cleared before a feeder exists to read them.
    stop_ = false;
    woken_ = false;
  }
  if (sampleRate <= 0 || channels != 1) {
    cocos2d::log("WaveOutPlayer: only mono is played (asked %d Hz, %d channels)", sampleRate, channels);
    return -1;
  }
  if (file.empty() && !openDevice(sampleRate, channels)) return -1;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    open_ = true;
  }
  // Starting the sink comes last, when the callback, the flags and the device are all in place.
  if (!file.empty()) feeder_ = std::thread(&WaveOutPlayer::runFileFeeder, this, file, sampleRate);
  else SDL_PauseAudioDevice(device_, 0);
  return 0;
}

bool WaveOutPlayer::openDevice(int sampleRate, int channels) {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
  SDL_AudioSpec want{};
  want.freq = sampleRate;
  want.format = AUDIO_S16LSB;
  want.channels = static_cast<uint8_t>(channels);
  want.samples = 1024;
  want.callback = &WaveOutPlayer::sdlCallback;
  want.userdata = this;
  SDL_AudioSpec have{};
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (device_ == 0) {
    cocos2d::log("WaveOutPlayer: no playback device: %s", SDL_GetError());
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  // Left-over sound from an earlier session must not open this one.
  pending_.clear();
  return true;
}

int WaveOutPlayer::close() {
  {
    std::lock_guard<std::mutex> guard(mutex_);
    // Dropped even when nothing is open. From here on pull() returns 0.
    callback_ = nullptr;
    if (!open_) return 0;
    open_ = false;
    stop_ = true;
  }
  // The lock is free by now, as it must be: both threads need it in order to finish.
  wakeCv_.notify_all();
  if (device_ != 0) {
    // Returns once SDL's thread has left the callback.
    SDL_CloseAudioDevice(device_);
    device_ = 0;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  if (feeder_.joinable()) feeder_.join();
  return 0;
}

void WaveOutPlayer::wake() {
  {
    std::lock_guard<std::mutex> guard(mutex_);
    // The flag remembers a wake that comes between an empty pull and the feeder's wait, which the
    // notification alone would lose.
    woken_ = true;
  }
  wakeCv_.notify_all();
}

size_t WaveOutPlayer::pull(uint8_t* buffer, size_t capacity) {
  PullCallback callback;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    callback = callback_;
  }
  if (!callback) return 0;
  std::memset(buffer, 0, capacity);
  size_t n = callback(buffer, capacity);
  // A count above the capacity cannot be valid and is treated as nothing.
  return n <= capacity ? n : 0;
}

void WaveOutPlayer::sdlCallback(void* self, uint8_t* stream, int len) {
  auto* player = static_cast<WaveOutPlayer*>(self);
  size_t filled = 0;
  const size_t want = static_cast<size_t>(len);
  while (filled < want) {
    if (player->pending_.empty()) {
      uint8_t buffer[kBufferBytes];
      size_t n = player->pull(buffer, sizeof buffer);
      if (n == 0) break;
      player->pending_.assign(buffer, buffer + n);
    }
    // Pulls and SDL's requests need not be the same size. If 2048 bytes are wanted and each pull
    // gives 640, the fourth adds 128 and leaves 512 in pending_ for the next request.
    size_t take = std::min(want - filled, player->pending_.size());
    std::memcpy(stream + filled, player->pending_.data(), take);
    player->pending_.erase(player->pending_.begin(), player->pending_.begin() + take);
    filled += take;
  }
  // Nothing to play is silence, not a spin: SDL asks again one period later.
  std::memset(stream + filled, 0, want - filled);
}

void WaveOutPlayer::runFileFeeder(std::string path, int sampleRate) {
  FILE* out = fopen(path.c_str(), "wb");
  // Without a file the feeder still pulls at the same pace and discards the sound.
  if (!out) cocos2d::log("WaveOutPlayer: cannot write %s", path.c_str());
  using Clock = std::chrono::steady_clock;
  auto next = Clock::now();
  uint8_t buffer[kBufferBytes];
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stop_) {
    // pull() takes the same mutex, which is not recursive.
    lock.unlock();
    size_t n = pull(buffer, sizeof buffer);
    if (n > 0 && out) {
      fwrite(buffer, 1, n, out);
      fflush(out);
    }
    lock.lock();
    if (n == 0) {
      // Nothing queued: sleep until a packet arrives or the player closes.
      wakeCv_.wait(lock, [this] { return stop_ || woken_; });
      woken_ = false;
      // Pacing restarts after a pause. With the old deadline, long past, the sound would be pulled
      // in a burst.
      next = Clock::now();
      continue;
    }
    // What was pulled takes this long to play.
    next += std::chrono::microseconds(static_cast<int64_t>(n) * 1'000'000 / (2 * sampleRate));
    // 2048 bytes at 8000 Hz last 128 ms. Only a stop cuts this short; a wake() meanwhile just
    // stays noted in woken_.
    wakeCv_.wait_until(lock, next, [this] { return stop_; });
  }
  lock.unlock();
  if (out) fclose(out);
}
