// Feeds datagrams to a peer client as if they came from its rendezvous
// server (first input byte odd) or from the camera it is receiving from.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "core/p2p/P2PClient.h"

namespace {

class Sink : public P2PClientSink {
 public:
  void dispatchP2PMedia(const std::string& message) override { bytes += message.size(); }
  void onFileMessage(int32_t, const std::string& data) override { bytes += data.size(); }
  size_t bytes = 0;
};

const char* kServer = "127.0.0.1";
const char* kCamera = "127.0.0.2";

P2PClient& client() {
  static Sink sink;
  static std::unique_ptr<P2PClient> c = [] {
    // No socket and no thread: every send fails quietly, every handler runs.
    auto made = std::make_unique<P2PClient>(kServer, 9000, 0, 42, &sink, 0, false);
    made->onPacket(P2PPacket(2, 0, 1001, P2PPacket::registerDonePayload(kServer, 41527, true)).encode(),
                   kServer, 9000);
    made->connectToPeer(1002);
    made->onPacket(P2PPacket(7, 0, 0, P2PPacket::addressPayload(kCamera, 5000, 1002)).encode(),
                   kServer, 9000);
    return made;
  }();
  return *c;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  P2PClient& c = client();
  if (size < 1) return 0;
  if (!c.hasOpenReceiveSession()) c.sendRequest(1002, (data[0] & 2) ? 2 : 1, 7);
  std::string packet(reinterpret_cast<const char*>(data + 1), size - 1);
  if (data[0] & 1) {
    c.onPacket(packet, kServer, 9000);
  } else {
    c.onPacket(packet, kCamera, 5000);
  }
  return 0;
}
