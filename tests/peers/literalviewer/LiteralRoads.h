// The relay and LAN roads of a literal viewer, written from the service's
// description: a frame-84 body from the data channel, and the raw
// "GET_VIDEO" stream of a camera on the LAN. Both feed a LiteralMediaReader.
// The LAN reader owns one blocking socket and is driven by the test thread.
#pragma once

#include <cstdint>
#include <string>

#include "literalviewer/LiteralMediaReader.h"

namespace literalviewer {

// One frame-84 body: [sub-type][camera id][payload]. Sub-type 1 carries
// the stream header from byte 5, 2 a key unit from byte 9 (the four bytes
// before it unused), 3 a chunk from byte 5. Bodies of 5 bytes or fewer, and
// another camera's, are ignored.
void readRelayBody(LiteralMediaReader& reader, const std::string& body, uint32_t cameraId);

class LiteralLanViewer {
 public:
  explicit LiteralLanViewer(LiteralMediaReader& reader) : reader_(reader) {}
  ~LiteralLanViewer();
  LiteralLanViewer(const LiteralLanViewer&) = delete;
  LiteralLanViewer& operator=(const LiteralLanViewer&) = delete;

  // Connects to 127.0.0.1:port and sends the bare request "GET_VIDEO".
  bool open(uint16_t port);
  // Reads and feeds until the reader holds keyUnits key units or waitMs
  // passed; false on a closed connection or a malformed item.
  bool readUntil(int keyUnits, int waitMs);
  const std::string& error() const { return error_; }

 private:
  bool readSome(int waitMs);

  LiteralMediaReader& reader_;
  int fd_ = -1;
  bool headerRead_ = false;
  std::string bytes_;
  std::string error_;
};

}  // namespace literalviewer
