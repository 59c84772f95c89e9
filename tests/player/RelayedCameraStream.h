// The camera's side of a relayed stream, for screen tests: its header,
// then key frames as units from a zero IV and the frames between them as
// one CBC chain, under the device key the screen decrypts with.
#pragma once

#include <cstring>
#include <string>
#include <utility>

#include "EncodedClip.h"
#include "core/base/ByteOrder.h"
#include "core/base/CryptoHelpers.h"
#include "core/lan/CameraChannelPacket.h"
#include "core/media/StreamHeader.h"

struct RelayedCameraStream {
  explicit RelayedCameraStream(std::string key) : deviceKey(std::move(key)) {}

  std::string deviceKey;
  EncodedClip clip = encodeClip(96, 64, 30, 10);
  unsigned char iv[16] = {};

  std::string headerBody(int cameraId) const {
    t_VideoHeader h = StreamHeader::cameraHeader(96, 64);
    return CameraChannelPacket::streamHeader(cameraId, StreamHeader::block(StreamHeader::build(h, "", "")));
  }
  // (unit?, cipher) for packet i.
  std::pair<bool, std::string> media(size_t i) {
    const AVPacket* p = clip.packets[i].get();
    bool key = (p->flags & AV_PKT_FLAG_KEY) != 0;
    std::string record(9, '\0');
    auto* head = reinterpret_cast<uint8_t*>(record.data());
    head[0] = key ? 0x82 : 0x80;
    byteorder::putBE32(head + 1, static_cast<uint32_t>(40 * i));
    byteorder::putBE32(head + 5, static_cast<uint32_t>(p->size));
    record.append(reinterpret_cast<const char*>(p->data), p->size);
    if (key) {
      memset(iv, 0, sizeof iv);
      unsigned char zero[16] = {};
      return {true, EncodeAESWithIV(deviceKey, record, zero)};
    }
    // Whole records only here: the chain's zero fill is a record boundary.
    return {false, EncodeAESWithIV(deviceKey, record, iv)};
  }
};
