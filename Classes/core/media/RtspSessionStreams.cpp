#include "core/media/RtspSessionStreams.h"

#include <cctype>
#include <string>

extern "C" {
#include <libavformat/avformat.h>
}

#include "core/media/H264SpsSize.h"

namespace {

bool isRtsp(const AVFormatContext* context) {
  const std::string url = context->url ? context->url : "";
  const size_t end = url.find("://");
  if (end != 4) return false;
  std::string scheme = url.substr(0, end);
  for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return scheme == "rtsp";
}

}  // namespace

void RtspSessionStreams::sizeFromParameterSets(AVFormatContext* context) {
  if (!isRtsp(context)) return;
  for (unsigned i = 0; i < context->nb_streams; ++i) {
    AVCodecParameters* par = context->streams[i]->codecpar;
    if (par->codec_id != AV_CODEC_ID_H264 || (par->width > 0 && par->height > 0) || par->extradata_size <= 0) continue;
    int width = 0, height = 0;
    if (H264SpsSize::read(par->extradata, static_cast<size_t>(par->extradata_size), &width, &height)) {
      par->width = width;
      par->height = height;
    }
  }
}

bool RtspSessionStreams::describesEveryStream(const AVFormatContext* context) {
  if (!isRtsp(context) || context->nb_streams == 0) return false;
  bool video = false;
  for (unsigned i = 0; i < context->nb_streams; ++i) {
    const AVCodecParameters* par = context->streams[i]->codecpar;
    if (par->codec_type != AVMEDIA_TYPE_VIDEO && par->codec_type != AVMEDIA_TYPE_AUDIO) continue;
    if (par->codec_id == AV_CODEC_ID_NONE || par->extradata_size <= 0) return false;
    if (par->codec_type == AVMEDIA_TYPE_AUDIO && par->sample_rate <= 0) return false;
    // Recordings and viewers need the picture's size from the start.
    if (par->codec_type == AVMEDIA_TYPE_VIDEO && (par->width <= 0 || par->height <= 0)) return false;
    video |= par->codec_type == AVMEDIA_TYPE_VIDEO;
  }
  return video;
}
