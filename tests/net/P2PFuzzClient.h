// The P2P client the packet fuzz target drives, as a viewer midway through
// a transfer: registered at its rendezvous server (registration asked for
// first, from a bound socket whose port it announces, since an answer
// nobody asked for is ignored), and told the camera's address. No receive
// thread: every packet comes from the caller. Test thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "core/p2p/P2PClient.h"
#include "core/p2p/P2PPacket.h"

namespace p2pfuzz {

inline const char* const kServer = "127.0.0.1";
inline const char* const kCamera = "127.0.0.2";
constexpr int kServerPort = 9000;
constexpr int kCameraPort = 5000;
constexpr int32_t kSelf = 1001;
constexpr int32_t kPeer = 1002;

// What reached the viewing side.
class Sink : public P2PClientSink {
 public:
  void dispatchP2PMedia(const std::string& message) override {
    ++messages;
    bytes += message.size();
  }
  void onFileMessage(int32_t, const std::string& data) override {
    ++messages;
    bytes += data.size();
  }
  size_t messages = 0;
  size_t bytes = 0;
};

inline std::unique_ptr<P2PClient> makeClient(Sink* sink) {
  auto made = std::make_unique<P2PClient>(kServer, kServerPort, 0, 42, sink, 0, false);
  made->openSocket();
  made->requestRegister();
  made->onPacket(P2PPacket(P2PPacket::kRegisterDone, 0, kSelf, P2PPacket::registerDonePayload(kServer, 41527, true))
                     .encode(),
                 kServer, kServerPort);
  made->connectToPeer(kPeer);
  made->onPacket(P2PPacket(P2PPacket::kPeerReady, 0, 0, P2PPacket::addressPayload(kCamera, kCameraPort, kPeer)).encode(), kServer,
                 kServerPort);
  return made;
}

}  // namespace p2pfuzz
