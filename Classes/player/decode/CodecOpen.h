// Opens decoders for the player. Codec ids come from the wire (stream
// headers, camera streams): only the codecs cameras send reach a decoder.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

struct AVCodecContextFree {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
using CodecContextPtr = std::unique_ptr<AVCodecContext, AVCodecContextFree>;

// H.264, H.265, AAC, G.711 (mu-law, A-law) and 16-bit PCM.
bool isAllowedDecoder(AVCodecID id);
// A decoder opened from the stream's parameters, or null when the codec is
// not allowed, missing or fails to open. Video decodes with slice threads
// and low delay: frame threads would hold back one picture per thread.
CodecContextPtr openDecoder(const AVCodecParameters* params);
// A video decoder from a stream description: codec, picture size and the
// codec's extradata (copied with the padding the decoder reads past).
CodecContextPtr openVideoDecoder(AVCodecID codec, int width, int height, const std::vector<uint8_t>& extradata);
