// Helpers shared by the peer-to-peer tests: a sink that records what the
// client hands on, and a wait for a condition with a deadline.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/P2PClientSink.h"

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

inline bool waitFor(const std::function<bool()>& done, int ms = 5000) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < until) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return done();
}
