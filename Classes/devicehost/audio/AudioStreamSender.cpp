/*
 * Carries microphone chunks from push through a bounded queue to run, which encodes each one and
 * hands the result to the sink. run blocks its thread until stop clears the running flag, and
 * chunks still waiting then are discarded. To use the sender again, call setRunning before run, or
 * the loop returns at once.
 */
#include "devicehost/audio/AudioStreamSender.h"

#include <cstring>
#include <vector>

#include "devicehost/stream/CameraServer.h"

AudioStreamSender::AudioStreamSender(FrameSink sink) : sink_(std::move(sink)) {
  if (!sink_) {
    sink_ = [](const uint8_t* frame, size_t n) { CameraServer::getInstance()->pushAudio(frame, n); };
  }
}

bool AudioStreamSender::openEncoder(int sampleRate, int channels) { return encoder_.open(sampleRate, channels, false); }

void AudioStreamSender::setChunkLength(int bytes) {
  std::lock_guard<std::mutex> guard(mutex_);
  chunkLength_ = bytes;
}

int AudioStreamSender::chunkLength() {
  std::lock_guard<std::mutex> guard(mutex_);
  return chunkLength_;
}

void AudioStreamSender::push(std::string chunk) {
  {
    std::lock_guard<std::mutex> guard(mutex_);
    if (chunks_.size() >= kMaxChunks) {
      chunks_.pop_front();
      ++dropped_;
    }
    chunks_.push_back(std::move(chunk));
  }
  cv_.notify_one();
}

void AudioStreamSender::run() {
  for (;;) {
    std::string chunk;
    int length;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      // The condition is checked before sleeping too, so a chunk pushed before the loop got here
      // is not missed.
      cv_.wait(lock, [this] { return !running_ || !chunks_.empty(); });
      if (!running_) return;
      chunk = std::move(chunks_.front());
      chunks_.pop_front();
      length = chunkLength_;
    }
    // Never more samples than the chunk holds, whatever length was set.
    size_t bytes = std::min(chunk.size(), length > 0 ? static_cast<size_t>(length) : chunk.size());
    // Whole samples only: a 2048-byte chunk with a length of 1001 gives 500 samples, and the rest
    // of the chunk is dropped.
    std::vector<int16_t> samples(bytes / 2);
    std::memcpy(samples.data(), chunk.data(), samples.size() * 2);
    std::string aac;
    // A chunk that fails to encode or yields no bytes is skipped without ending the loop.
    if (!encoder_.encode(samples.data(), static_cast<int>(samples.size()), &aac) || aac.empty()) continue;
    sink_(reinterpret_cast<const uint8_t*>(aac.data()), aac.size());
  }
}

void AudioStreamSender::setRunning() {
  std::lock_guard<std::mutex> guard(mutex_);
  running_ = true;
}

void AudioStreamSender::stop() {
  {
    std::lock_guard<std::mutex> guard(mutex_);
    running_ = false;
    chunkLength_ = -1;
    chunks_.clear();
  }
  cv_.notify_all();
}

size_t AudioStreamSender::queuedChunks() {
  std::lock_guard<std::mutex> guard(mutex_);
  return chunks_.size();
}

int64_t AudioStreamSender::droppedChunks() {
  std::lock_guard<std::mutex> guard(mutex_);
  return dropped_;
}
