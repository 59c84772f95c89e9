// What an RTSP camera's session description already says of its streams.
// Its SDP names every stream's codec and carries its parameter sets, but
// FFmpeg's RTSP demuxer leaves an H.264 picture's size at 0 until a probe
// has read packets up to a decoded picture (the rest of the camera's group
// of pictures, most of a second). Filled from the parameter sets here, a
// reader can start at once without that probe. Plain functions; the
// caller's thread, on a context it owns.
#pragma once

struct AVFormatContext;

class RtspSessionStreams {
 public:
  // Gives each H.264 stream without a size the one its SPS describes.
  static void sizeFromParameterSets(AVFormatContext* context);
  // True for an RTSP session whose audio and video streams are all known
  // well enough to start without a probe: codec, parameter sets (extradata),
  // a picture size, an audio sample rate; and at least one video stream.
  static bool describesEveryStream(const AVFormatContext* context);
};
