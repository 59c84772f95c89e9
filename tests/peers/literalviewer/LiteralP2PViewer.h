// The receiving end of the service's peer-to-peer live stream by the letter,
// written from the description of the peer protocol, not from this
// program's classes: it registers with the rendezvous server on both ports
// (sending the one keep-alive the description gives), asks it for the
// camera, records the camera's address from the peer-ready or ready packet,
// sends one live request, puts the 1,380-byte pieces back in stream order,
// cuts the byte stream into live messages (a key unit's length field read
// both ways, a stream header read whole) and hands them to a literal media
// reader. Like the description's own receiver it never acknowledges, unless
// a test asks for one acknowledgement. Notes a fault for a short piece, for
// bytes between messages that start none (filler), and for a key unit it
// cannot cut. One receive thread; the test thread reads under the lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "literalviewer/LiteralMediaReader.h"

namespace literalviewer {

class LiteralP2PViewer {
 public:
  static constexpr uint32_t kPiece = 1380;
  static constexpr uint32_t kRing = 1380000;

  LiteralP2PViewer(std::string serverHost, uint16_t serverPort, uint32_t addrId, uint32_t cameraId,
                   std::string mediaKey);
  ~LiteralP2PViewer();
  LiteralP2PViewer(const LiteralP2PViewer&) = delete;
  LiteralP2PViewer& operator=(const LiteralP2PViewer&) = delete;

  // Binds an ephemeral loopback port, starts the receive thread, registers.
  bool start();
  bool registered();
  // Asks the server for the camera; the live request (cookie) goes out once
  // the camera's address is known.
  void connect(int32_t cameraPeerId, uint32_t cookie);
  bool requestSent();
  // One acknowledgement of everything delivered (type 146, no resend).
  void acknowledge();
  void stop();

  uint64_t pieces();
  uint64_t delivered();
  // The highest stream offset seen: the sender's written offset.
  uint64_t highestOffset();
  std::vector<std::string> faults();
  // Runs f on the reader under the lock.
  template <typename F>
  auto withReader(F f) {
    std::lock_guard<std::mutex> guard(mutex_);
    return f(reader_);
  }

 private:
  void loop();
  void onPacket(const uint8_t* p, size_t n, const std::string& ip, uint16_t port);
  void onData(const uint8_t* p, size_t n);
  void reassemble();
  // 0 while the head at buffer_[pos] does not yet tell its data length.
  uint64_t dataLength(size_t pos, bool* uncuttable);
  void sendTo(uint8_t type, int32_t target, const std::string& payload, const std::string& ip, uint16_t port);
  void sendRequestLocked();
  void fault(const std::string& what);

  const std::string serverHost_;
  const uint16_t serverPort_;
  const uint32_t addrId_;
  const uint32_t cameraId_;
  const std::string key_;
  int fd_ = -1;
  uint16_t localPort_ = 0;
  std::atomic<bool> running_{false};
  std::thread thread_;

  std::mutex mutex_;  // everything below
  int32_t ownId_ = -1;
  bool registered_ = false;
  int32_t cameraPeer_ = 0;
  uint32_t cookie_ = 0;
  std::string cameraIp_;
  uint16_t cameraPort_ = 0;
  bool requestSent_ = false;
  std::vector<char> ring_;
  std::vector<uint32_t> slotLength_;
  uint64_t delivered_ = 0;
  uint64_t highest_ = 0;
  uint64_t pieces_ = 0;
  bool headerSeen_ = false;
  std::string buffer_;
  LiteralMediaReader reader_;
  std::vector<std::string> faults_;
};

}  // namespace literalviewer
