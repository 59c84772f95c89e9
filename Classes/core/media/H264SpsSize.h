// The picture size an H.264 sequence parameter set describes (after its
// cropping), read from Annex B extradata. An RTSP camera's session
// description carries its parameter sets, but FFmpeg gives the size only
// after probing packets up to a decoded picture; read here, the stream can
// start without that probe. A plain function; any thread.
#pragma once

#include <cstddef>
#include <cstdint>

class H264SpsSize {
 public:
  // False when the bytes hold no well-formed SPS.
  static bool read(const uint8_t* extradata, size_t size, int* width, int* height);
};
