// Feeds datagrams to a peer client as if they came from its rendezvous
// server (first input byte odd) or from the camera it is receiving from;
// bit 1 of that byte picks a live or a file transfer.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "net/P2PFuzzClient.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static p2pfuzz::Sink sink;
  static std::unique_ptr<P2PClient> client = p2pfuzz::makeClient(&sink);
  if (size < 1) return 0;
  if (!client->hasOpenReceiveSession()) client->sendRequest(p2pfuzz::kPeer, (data[0] & 2) ? 2 : 1, 7);
  std::string packet(reinterpret_cast<const char*>(data + 1), size - 1);
  if (data[0] & 1) {
    client->onPacket(packet, p2pfuzz::kServer, p2pfuzz::kServerPort);
  } else {
    client->onPacket(packet, p2pfuzz::kCamera, p2pfuzz::kCameraPort);
  }
  return 0;
}
