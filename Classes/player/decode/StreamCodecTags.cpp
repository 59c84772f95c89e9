/*
 * Looks a wire tag up in FFmpeg's container tables and passes the id on only if isAllowedDecoder
 * accepts it and its media type fits.
 */
#include "player/decode/StreamCodecTags.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include "player/decode/CodecOpen.h"

namespace {

AVCodecID lookUp(const AVCodecTag* mov, const AVCodecTag* riff, uint32_t tag, AVMediaType type) {
  // The first table that knows the tag decides; a refused MOV match is not retried in RIFF.
  const AVCodecTag* const tables[] = {mov, riff, nullptr};
  AVCodecID id = av_codec_get_id(tables, tag);
  if (id == AV_CODEC_ID_NONE || !isAllowedDecoder(id) || avcodec_get_type(id) != type) return AV_CODEC_ID_NONE;
  return id;
}

}  // namespace

AVCodecID videoCodecFromTag(uint32_t tag) {
  return lookUp(avformat_get_mov_video_tags(), avformat_get_riff_video_tags(), tag, AVMEDIA_TYPE_VIDEO);
}

AVCodecID audioCodecFromTag(uint32_t tag) {
  return lookUp(avformat_get_mov_audio_tags(), avformat_get_riff_audio_tags(), tag, AVMEDIA_TYPE_AUDIO);
}
