#include "player/live/StreamProbe.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

#include "core/base/SteadyClock.h"
#include "core/media/MediaLog.h"

namespace {

// Network protocols only: a camera record must not make us read local files
// (file:, concat:, subfile:, pipe: and the like are left out).
const char kNetworkProtocols[] =
    "rtsp,rtsps,rtp,srtp,udp,tcp,tls,http,https,httpproxy,rtmp,rtmps,rtmpt,rtmpts,hls,crypto";

struct ProbeLimit {
  const std::atomic<bool>* stop;
  int64_t deadlineMs;
};

int probeInterrupted(void* opaque) {
  const auto* limit = static_cast<const ProbeLimit*>(opaque);
  if (limit->stop && limit->stop->load()) return 1;
  return SteadyClock::systemMs() > limit->deadlineMs ? 1 : 0;
}

}  // namespace

bool probeStreamUrl(const std::string& url, const std::atomic<bool>* stop) {
  installMediaLog();
  avformat_network_init();
  ProbeLimit limit{stop, SteadyClock::systemMs() + kStreamProbeLimitMs};
  AVFormatContext* context = avformat_alloc_context();
  if (!context) return false;
  context->interrupt_callback.callback = probeInterrupted;
  context->interrupt_callback.opaque = &limit;
  AVDictionary* options = nullptr;
  av_dict_set(&options, "probesize", "38000", 0);
  // Microseconds; FFmpeg 5 names the RTSP socket time-out "timeout".
  av_dict_set(&options, "timeout", "2000000", 0);
  av_dict_set(&options, "protocol_whitelist", kNetworkProtocols, 0);
  // On failure the library frees the context itself.
  int result = avformat_open_input(&context, url.c_str(), nullptr, &options);
  av_dict_free(&options);
  if (result < 0) return false;
  avformat_close_input(&context);
  return true;
}
