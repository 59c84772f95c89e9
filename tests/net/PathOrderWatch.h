// Watches the UDP packets that arrive on one interface of an emulated host
// for a port and counts those that arrived after a packet sent behind them.
// Its capture thread reads; the test thread starts, stops and reads counts.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

class NetLab;

// The order is the IPv4 identification field, which NetLab::reorderOn stamps
// in send order before its queue (the hosts' own stack leaves it 0 on
// unfragmentable UDP): an arrival whose number is behind the highest seen
// was overtaken on the path. Resends carry new numbers and do not count.
class PathOrderWatch {
 public:
  PathOrderWatch() = default;
  ~PathOrderWatch();
  PathOrderWatch(const PathOrderWatch&) = delete;
  PathOrderWatch& operator=(const PathOrderWatch&) = delete;

  // Opens a packet socket on ifName inside host; false with why on failure.
  bool start(NetLab& lab, const std::string& host, const std::string& ifName, uint16_t udpPort,
             std::string* why);
  void stop();

  uint64_t packets() const { return packets_.load(); }
  uint64_t overtaken() const { return overtaken_.load(); }
  // Whether any number was stamped at all (all 0: nothing can be told).
  bool numbered() const { return numbered_.load(); }

 private:
  void run();
  void count(const uint8_t* ip, size_t size);

  int fd_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> running_{false};
  std::thread thread_;
  // Capture thread only while it runs.
  bool seenAny_ = false;
  uint16_t highest_ = 0;
  std::atomic<uint64_t> packets_{0};
  std::atomic<uint64_t> overtaken_{0};
  std::atomic<bool> numbered_{false};
};
