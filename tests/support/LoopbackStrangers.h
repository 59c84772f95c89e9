// Strangers that crowd a server on loopback: each on a thread of its own
// until stop(), each from its own loopback address, doing act with every
// connection and opening another once it is closed. The owner's thread
// starts and stops them; act runs on the strangers' threads.
#pragma once

#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/LoopbackConnect.h"

namespace testsupport {

class LoopbackStrangers {
 public:
  using Act = std::function<void(int socket, const std::atomic<bool>& stop)>;
  LoopbackStrangers(int port, int threads, Act act) {
    for (int i = 0; i < threads; ++i) {
      const std::string source = "127.0." + std::to_string(1 + i / 250) + "." + std::to_string(2 + i % 250);
      threads_.emplace_back([this, port, source, act] {
        while (!stop_) {
          int s = connectLoopback(port, source.c_str());
          if (s < 0) continue;
          ++connections_;
          act(s, stop_);
          close(s);
        }
      });
    }
  }
  ~LoopbackStrangers() { stop(); }
  LoopbackStrangers(const LoopbackStrangers&) = delete;
  LoopbackStrangers& operator=(const LoopbackStrangers&) = delete;
  void stop() {
    stop_ = true;
    for (std::thread& t : threads_) {
      if (t.joinable()) t.join();
    }
  }
  uint64_t connections() const { return connections_.load(); }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<uint64_t> connections_{0};
  std::vector<std::thread> threads_;
};

}  // namespace testsupport
