#include "player/StreamProbe.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

namespace {

// Network protocols only: a camera record must not make us read local files
// (file:, concat:, subfile:, pipe: and the like are left out).
const char kNetworkProtocols[] =
    "rtsp,rtsps,rtp,srtp,udp,tcp,tls,http,https,httpproxy,rtmp,rtmps,rtmpt,rtmpts,hls,crypto";

}  // namespace

bool probeStreamUrl(const std::string& url) {
  avformat_network_init();
  AVDictionary* options = nullptr;
  av_dict_set(&options, "probesize", "38000", 0);
  // Microseconds; FFmpeg 5 names the RTSP socket time-out "timeout".
  av_dict_set(&options, "timeout", "2000000", 0);
  av_dict_set(&options, "protocol_whitelist", kNetworkProtocols, 0);
  AVFormatContext* context = nullptr;
  int result = avformat_open_input(&context, url.c_str(), nullptr, &options);
  av_dict_free(&options);
  if (result < 0) return false;
  avformat_close_input(&context);
  return true;
}
