// Codec tags of a stream header (MOV fourcc first, then RIFF) to decoder
// ids. The tags are wire data: only codecs cameras send come back, anything
// else is AV_CODEC_ID_NONE. No state; any thread.
#pragma once

#include <cstdint>

extern "C" {
#include <libavcodec/codec_id.h>
}

AVCodecID videoCodecFromTag(uint32_t tag);
AVCodecID audioCodecFromTag(uint32_t tag);
