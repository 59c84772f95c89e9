// The IP camera form's router mapping: on a worker thread, finds the LAN's
// Internet gateway device, reads its external address, maps the camera's
// public port to the camera and checks the gateway lists the mapping. The
// form starts it and polls the outcome from the UI thread; the worker
// writes the outcome under the lock. Stopping sets the stop flag and joins:
// at most the call under way runs on, bounded by its time-out.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

#include "core/lan/PortMappingEntry.h"

class CameraPortForward {
 public:
  // A search 3 s, each HTTP call 5 s: a gateway answers at once, and the
  // user waits under the loading overlay meanwhile.
  static constexpr int kSsdpTimeoutMs = 3000;
  static constexpr int kHttpTimeoutMs = 5000;

  enum class Outcome {
    kIdle,       // never started
    kRunning,
    kNoGateway,  // no gateway answered, or its answer was unusable
    kRefused,    // the gateway refused the mapping
    kNotListed,  // accepted, but not among the gateway's mappings after
    kMapped,
  };
  struct Result {
    Outcome outcome = Outcome::kIdle;
    std::string externalIp;  // a dotted IPv4 address, or "" when none was read
  };

  // Where the search goes; tests aim it at a scripted gateway. An empty
  // address restores the SSDP group.
  static void setSearchTarget(const std::string& address, int port);

  // The text before the last "." of an address ("" when it has none).
  static std::string blockOf(const std::string& address);
  // Whether the camera is on this PC's LAN block; an empty local address
  // (the link is down) is on no LAN.
  static bool onSameBlock(const std::string& cameraIp, const std::string& localIp);
  // The mapping the rows ask for, or false when the camera's address is no
  // LAN IPv4 address or a port is not 1-65535 (nothing is sent then).
  static bool entryFor(const std::string& cameraIp, const std::string& cameraPort, const std::string& publicPort,
                       PortMappingEntry* entry);

  CameraPortForward() = default;
  ~CameraPortForward();
  CameraPortForward(const CameraPortForward&) = delete;
  CameraPortForward& operator=(const CameraPortForward&) = delete;

  // False while a run is under way.
  bool start(const PortMappingEntry& entry);
  Result result();
  void stop();

 private:
  void run(PortMappingEntry entry);
  void finish(Outcome outcome, const std::string& externalIp);

  std::atomic<bool> stop_{false};
  std::thread worker_;
  std::mutex lock_;  // result_
  Result result_;
};
