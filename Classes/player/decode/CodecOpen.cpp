/*
 * Turns a codec id or stream parameters into an opened FFmpeg decoder. openVideoDecoder() packs
 * its loose values into temporary parameters and goes through openDecoder(), so both ways in meet
 * the same list of allowed codecs before FFmpeg looks for a decoder.
 */
#include "player/decode/CodecOpen.h"

#include <cstring>

#include "cocos2d.h"

bool isAllowedDecoder(AVCodecID id) {
  switch (id) {
    case AV_CODEC_ID_H264:
    case AV_CODEC_ID_HEVC:
    case AV_CODEC_ID_AAC:
    case AV_CODEC_ID_PCM_MULAW:
    case AV_CODEC_ID_PCM_ALAW:
    case AV_CODEC_ID_PCM_S16LE:
      return true;
    default:
      return false;
  }
}

CodecContextPtr openDecoder(const AVCodecParameters* params) {
  if (!params || !isAllowedDecoder(params->codec_id)) {
    cocos2d::log("decoder refused: codec %d", params ? static_cast<int>(params->codec_id) : -1);
    return nullptr;
  }
  const AVCodec* codec = avcodec_find_decoder(params->codec_id);
  if (!codec) return nullptr;
  CodecContextPtr context(avcodec_alloc_context3(codec));
  if (!context || avcodec_parameters_to_context(context.get(), params) < 0) return nullptr;
  if (params->codec_type == AVMEDIA_TYPE_VIDEO) {
    // Threading and flags must be set before avcodec_open2(), which sets up the threads from them.
    context->thread_type = FF_THREAD_SLICE;
    context->thread_count = 0;  // as many as the machine has
    context->flags |= AV_CODEC_FLAG_LOW_DELAY;
  }
  int result = avcodec_open2(context.get(), codec, nullptr);
  if (result < 0) {
    cocos2d::log("avcodec_open2 failed (%d)", result);
    return nullptr;
  }
  return context;
}

CodecContextPtr openVideoDecoder(AVCodecID codec, int width, int height, const std::vector<uint8_t>& extradata) {
  AVCodecParameters* params = avcodec_parameters_alloc();
  if (!params) return nullptr;
  params->codec_type = AVMEDIA_TYPE_VIDEO;
  params->codec_id = codec;
  params->width = width;
  params->height = height;
  params->format = AV_PIX_FMT_YUV420P;
  if (!extradata.empty()) {
    // av_mallocz zeroes the padding as well; extradata_size below counts the payload alone, so 40
    // bytes stay 40.
    params->extradata = static_cast<uint8_t*>(av_mallocz(extradata.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    if (params->extradata) {
      std::memcpy(params->extradata, extradata.data(), extradata.size());
      params->extradata_size = static_cast<int>(extradata.size());
    }
  }
  CodecContextPtr context = openDecoder(params);
  // Frees the extradata too; the context keeps its own copy, made by
  // avcodec_parameters_to_context().
  avcodec_parameters_free(&params);
  return context;
}
