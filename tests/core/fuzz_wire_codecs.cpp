// The small codecs of bytes from the network on arbitrary input, one chosen
// by the first byte: the stream header, the relayed-media packet (84), the
// P2P stream message, a P2P datagram, base64, and the UPnP answers (SSDP
// location, status line, XML value). Whatever the bytes: no crash, and
// what a codec accepts comes out of its builder the same again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "cocos2d.h"
#include "core/lan/CameraChannelPacket.h"
#include "core/lan/UpnpGatewayClient.h"
#include "core/media/StreamHeader.h"
#include "core/p2p/P2PPacket.h"
#include "core/p2p/P2PStreamMessage.h"

namespace {

void streamHeader(const std::string& in) {
  t_VideoHeader header;
  std::string video;
  std::string audio;
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(in.data());
  StreamHeader::parseChecked(bytes, in.size(), &header, &video, &audio);
  if (!StreamHeader::parse(bytes, in.size(), &header, &video, &audio)) return;
  std::string again = StreamHeader::build(header, video, audio);
  t_VideoHeader back;
  std::string video2;
  std::string audio2;
  if (!StreamHeader::parse(reinterpret_cast<const uint8_t*>(again.data()), again.size(), &back, &video2, &audio2) ||
      video2 != video || audio2 != audio) {
    __builtin_trap();
  }
}

void channelPacket(const std::string& in) {
  CameraChannelPacket::Parsed p;
  if (!CameraChannelPacket::parse(in, &p)) return;
  if (p.payload + p.payloadSize > reinterpret_cast<const uint8_t*>(in.data()) + in.size()) __builtin_trap();
}

void streamMessage(const std::string& in) {
  P2PStreamMessage::Parsed p;
  if (!P2PStreamMessage::parse(in, &p)) return;
  if (p.payload + p.payloadSize > reinterpret_cast<const uint8_t*>(in.data()) + in.size()) __builtin_trap();
}

void datagram(const std::string& in) {
  P2PPacket p;
  if (!P2PPacket::parse(in, &p)) return;
  P2PPacket back;
  if (!P2PPacket::parse(p.encode(), &back) || back.payload != p.payload || back.type != p.type) __builtin_trap();
}

void base64(const std::string& in) {
  unsigned char* out = nullptr;
  int n = cocos2d::base64Decode(reinterpret_cast<const unsigned char*>(in.data()), static_cast<unsigned>(in.size()), &out);
  if (n < 0 || (n == 0) != (out == nullptr)) __builtin_trap();
  free(out);
}

void upnp(const std::string& in) {
  std::string host;
  std::string port;
  std::string path;
  UpnpGatewayClient::parseLocation(in, &host, &port, &path);
  UpnpGatewayClient::statusOf(in);
  UpnpGatewayClient::xmlTagValue(in, "NewExternalIPAddress");
  UpnpGatewayClient::xmlTagValue(in, "controlURL");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  std::string in(reinterpret_cast<const char*>(data + 1), size - 1);
  switch (data[0] % 6) {
    case 0: streamHeader(in); break;
    case 1: channelPacket(in); break;
    case 2: streamMessage(in); break;
    case 3: datagram(in); break;
    case 4: base64(in); break;
    default: upnp(in); break;
  }
  return 0;
}
