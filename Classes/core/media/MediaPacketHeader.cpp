#include "core/media/MediaPacketHeader.h"

#include "core/base/ByteOrder.h"

void MediaPacketHeader::writeHost(uint8_t* out) const {
  out[0] = type;
  byteorder::putLE32(out + 1, time);
  byteorder::putLE32(out + 5, size);
}

void MediaPacketHeader::writeWire(uint8_t* out) const {
  out[0] = static_cast<uint8_t>(type | kWireFlag);
  byteorder::putBE32(out + 1, time);
  byteorder::putBE32(out + 5, size);
}

MediaPacketHeader MediaPacketHeader::readHost(const uint8_t* in) {
  MediaPacketHeader h;
  h.type = in[0];
  h.time = byteorder::getLE32(in + 1);
  h.size = byteorder::getLE32(in + 5);
  return h;
}

bool MediaPacketHeader::readWire(const uint8_t* in, MediaPacketHeader* out) {
  uint8_t type = in[0];
  if ((type & kWireFlag) == 0 || (type & ~kWireFlag) > kKeyFrame) return false;
  out->type = type;
  out->time = byteorder::getBE32(in + 1);
  out->size = byteorder::getBE32(in + 5);
  return true;
}
