/*
 * Records sound in fixed-size buffers and hands each to the callback. start() picks the source and
 * either unpauses an SDL device, whose callback collects bytes in staging_, or starts
 * runStandIn(), which makes buffers at the pace of a real recording. Both paths end in deliver(),
 * which drops data unless running_ is set. stop() clears that flag first and then waits for
 * whichever thread was delivering.
 */
#include "WaveIn.h"

#include "cocos2d.h"
#include <SDL.h>


#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

WaveIn* WaveIn::getInstance() {
  // Never deleted, so its destructor does not run at program exit.
  static WaveIn* instance = new WaveIn();
  return instance;
}

WaveIn::~WaveIn() { stop(); }

WaveIn::Source WaveIn::defaultSource() {
  Source s;
  if (const char* file = std::getenv("ORVENDALE_MIC_FILE"); file && *file) {
    s.kind = Source::kFile;
    s.path = file;
  } else if (const char* mic = std::getenv("ORVENDALE_MIC"); mic && std::string(mic) == "tone") {
    s.kind = Source::kTone;
  }
  return s;
}

void WaveIn::setSource(Source source) {
  std::lock_guard<std::mutex> guard(mutex_);
  source_ = std::move(source);
  sourceSet_ = true;
}

void WaveIn::setCallback(DataCallback callback) {
  std::lock_guard<std::mutex> guard(mutex_);
  callback_ = std::move(callback);
}

bool WaveIn::isRunning() {
  std::lock_guard<std::mutex> guard(mutex_);
  return running_;
}

WaveIn::Source::Kind WaveIn::activeKind() {
  std::lock_guard<std::mutex> guard(mutex_);
  return active_;
}

bool WaveIn::start() {
  Source source;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    if (running_) return true;
    // Copied under the lock, so a later setSource() cannot change the source of a capture that is
    // starting.
    source = sourceSet_ ? source_ : defaultSource();
  }
  if (source.kind == Source::kDevice && !openDevice()) {
    cocos2d::log("WaveIn: no capture device, using a tone");
    source.kind = Source::kTone;
  }
  // A sample has two bytes, so an odd or too small size, such as 3, is replaced by the default.
  if (source.bufferBytes < 2 || (source.bufferBytes & 1)) source.bufferBytes = kBufferBytes;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    // Set before any thread can deliver, because deliver() discards buffers while it is false.
    running_ = true;
    active_ = source.kind;
  }
  if (source.kind == Source::kDevice) {
    SDL_PauseAudioDevice(device_, 0);
    return true;
  }
  stop_.reset();
  thread_ = std::thread(&WaveIn::runStandIn, this, source);
  return true;
}

bool WaveIn::openDevice() {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
  SDL_AudioSpec want{};
  want.freq = kSampleRate;
  want.format = AUDIO_S16LSB;
  want.channels = 1;
  want.samples = 1024;
  want.callback = &WaveIn::sdlCallback;
  want.userdata = this;
  SDL_AudioSpec have{};
  // SDL converts when the card cannot record 8000 Hz mono itself.
  device_ = SDL_OpenAudioDevice(nullptr, 1, &want, &have, 0);
  if (device_ == 0) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  // Drops a partial buffer left by the previous capture.
  staging_.clear();
  staging_.reserve(kBufferBytes);
  return true;
}

void WaveIn::stop() {
  {
    std::lock_guard<std::mutex> guard(mutex_);
    if (!running_) return;
    // The lock is released before the waits below: the delivering thread takes it in deliver(),
    // and holding it here would deadlock.
    running_ = false;
  }
  if (device_ != 0) {
    // Returns once SDL's thread has left the callback.
    SDL_CloseAudioDevice(device_);
    device_ = 0;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  if (thread_.joinable()) {
    stop_.request();
    thread_.join();
  }
}

void WaveIn::sdlCallback(void* self, uint8_t* stream, int len) {
  auto* in = static_cast<WaveIn*>(self);
  for (int i = 0; i < len; ++i) {
    in->staging_.push_back(stream[i]);
    // SDL's chunks are smaller than a buffer: at 1024 samples, or 2048 bytes, five calls fill the
    // 10240.
    if (in->staging_.size() == kBufferBytes) {
      in->deliver(in->staging_.data(), in->staging_.size());
      in->staging_.clear();
    }
  }
}

void WaveIn::deliver(const uint8_t* pcm, size_t n) {
  DataCallback callback;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    if (!running_) return;
    // Called from a copy, outside the lock, so the callback may itself use setCallback() or
    // isRunning().
    callback = callback_;
  }
  if (callback) callback(pcm, n);
}

void WaveIn::makeTone(int16_t* out, size_t samples, uint64_t first, int hz, int amplitude) {
  // The angle a sample advances. Counting from first keeps the wave unbroken across buffers: with
  // 5120 samples each, the second starts at index 5120.
  const double step = 2.0 * M_PI * hz / kSampleRate;
  for (size_t i = 0; i < samples; ++i) {
    out[i] = static_cast<int16_t>(amplitude * std::sin(step * static_cast<double>(first + i)));
  }
}

void WaveIn::runStandIn(Source source) {
  std::vector<uint8_t> file;
  if (source.kind == Source::kFile) {
    std::ifstream in(source.path, std::ios::binary);
    file.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // Drops an odd last byte; looping over it would shift every later sample by one byte.
    file.resize(file.size() & ~size_t{1});
    if (file.empty()) cocos2d::log("WaveIn: %s is empty or missing, recording silence", source.path.c_str());
  }
  using Clock = std::chrono::steady_clock;
  // Two bytes a sample at 8000 Hz: 10240 bytes last 640000 microseconds.
  const auto bufferTime = std::chrono::microseconds(source.bufferBytes * 1'000'000 / (2 * kSampleRate));
  auto next = Clock::now();
  std::vector<uint8_t> buffer(source.bufferBytes, 0);
  size_t filePos = 0;
  uint64_t sample = 0;
  // The buffer is handed over once it would have been recorded.
  if (source.kind == Source::kNone) {
    while (stop_.waitFor(std::chrono::hours(1))) {
    }
    return;
  }
  // The deadline advances by whole buffers from the start time, so lateness in one round does not
  // add up over the next.
  while (stop_.waitFor(next + bufferTime - Clock::now())) {
    next += bufferTime;
    if (source.kind == Source::kTone) {
      makeTone(reinterpret_cast<int16_t*>(buffer.data()), buffer.size() / 2, sample, source.toneHz,
               source.amplitude);
      sample += buffer.size() / 2;
    } else if (!file.empty()) {
      for (uint8_t& b : buffer) {
        b = file[filePos];
        // Wraps inside a buffer too, so a short file repeats without a gap.
        filePos = (filePos + 1) % file.size();
      }
    }
    deliver(buffer.data(), buffer.size());
  }
}
