// Helpers shared by the peer-to-peer tests: a sink that records what the
// client hands on, and a live stream pushed through a camera's session.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/p2p/P2PClient.h"
#include "core/p2p/P2PClientSink.h"
#include "core/p2p/P2PStreamMessage.h"
#include "support/Eventually.h"

class RecordingSink : public P2PClientSink {
 public:
  explicit RecordingSink(int mode = 1) : mode_(mode) {}
  int accountMode() override { return mode_; }
  void startP2PPlay() override { ++plays; }
  void stopP2PPlay() override { ++stops; }
  void dispatchP2PMedia(const std::string& message) override {
    std::lock_guard<std::mutex> g(mutex_);
    messages_.push_back(message);
    bytes += message.size();
  }
  void onFileMessage(int32_t, const std::string& data) override {
    std::lock_guard<std::mutex> g(mutex_);
    messages_.push_back(data);
    bytes += data.size();
  }
  std::vector<std::string> messages() {
    std::lock_guard<std::mutex> g(mutex_);
    return messages_;
  }
  std::atomic<int> plays{0};
  std::atomic<int> stops{0};
  std::atomic<size_t> bytes{0};

 private:
  const int mode_;
  std::mutex mutex_;
  std::vector<std::string> messages_;
};

// Streams live messages (a header, then units and chunks) from the camera
// and waits until the viewer has them all; returns the bytes sent. The
// producer stays below the pending cap: a live producer that outruns its
// viewer loses messages by design.
inline std::string streamLive(P2PClient& camera, RecordingSink& viewer, size_t total,
                              size_t messageSize = 5000, int waitMs = 60000) {
  std::string sent;
  std::string header = P2PStreamMessage::live(1, 77, std::string(700, 'H'));
  if (!camera.sendToSession(1, header)) return sent;
  sent += header;
  for (uint32_t i = 0; sent.size() < total; ++i) {
    if (!testsupport::eventually([&] { return sent.size() - viewer.bytes < 512 * 1024; }, waitMs)) return sent;
    // Every 16th a key unit: its field the frame's payload size, its data
    // that payload's ciphertext size.
    const uint32_t payload = static_cast<uint32_t>(messageSize + i % 777);
    const bool key = i % 16 == 0;
    std::string body(key ? P2PStreamMessage::keyUnitDataSize(payload) : payload, static_cast<char>('a' + i % 26));
    std::string m = key ? P2PStreamMessage::keyUnit(77, payload, body) : P2PStreamMessage::live(3, 77, body);
    if (!camera.sendToSession(1, m)) return sent;
    sent += m;
  }
  // Live sessions send whole pieces only: pad the stream to a piece boundary.
  size_t gap = (1380 - sent.size() % 1380) % 1380;
  if (gap != 0) {
    if (gap < 10) gap += 1380;
    std::string filler = P2PStreamMessage::live(3, 77, std::string(gap - 9, 'z'));
    camera.sendToSession(1, filler);
    sent += filler;
  }
  testsupport::eventually([&] { return viewer.bytes >= sent.size(); }, waitMs);
  return sent;
}

inline std::string joinedMessages(const std::vector<std::string>& parts) {
  std::string out;
  for (const auto& p : parts) out += p;
  return out;
}
