#include "devicehost/capture/RtspPacketSource.h"

#include <cstdlib>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/mathematics.h>
}

#include "core/base/SteadyClock.h"
#include "core/media/RtspSessionStreams.h"

// Polled by the library inside every blocking step of an open or a read.
int RtspPacketSource::interrupted(void* self) {
  auto* source = static_cast<RtspPacketSource*>(self);
  return !source->running_->load() || source->pastDeadline() ? 1 : 0;
}

bool RtspPacketSource::pastDeadline() {
  const int64_t deadline = deadlineMs_.load();
  if (deadline <= 0 || SteadyClock::systemMs() < deadline) return false;
  silenceCut_ = true;
  return true;
}

void RtspPacketSource::noteSilence(int result, int64_t waitingSinceMs) {
  const int64_t waited = SteadyClock::systemMs() - waitingSinceMs;
  // The library's own time-out is its word for the same thing: nothing
  // came on the camera's sockets for the owner's socket time-out.
  if (running_->load() && (waited >= silenceLimitMs_ || result == AVERROR(ETIMEDOUT))) silentMs_ = waited;
}

RtspPacketSource::~RtspPacketSource() {
  av_packet_free(&packet_);
  if (input_) avformat_close_input(&input_);
}

RtspPacketSource::Open RtspPacketSource::open(const std::string& url,
                                              const std::map<std::string, std::string>& options) {
  avformat_network_init();
  const auto timeout = options.find("timeout");
  socketTimeoutMs_ = timeout == options.end() ? 0 : std::atoll(timeout->second.c_str()) / 1000;
  AVDictionary* dict = nullptr;
  for (const auto& [name, value] : options) av_dict_set(&dict, name.c_str(), value.c_str(), 0);
  input_ = avformat_alloc_context();
  silentMs_ = 0;
  input_->interrupt_callback.callback = &RtspPacketSource::interrupted;
  input_->interrupt_callback.opaque = this;
  error_ = avformat_open_input(&input_, url.c_str(), nullptr, &dict);
  av_dict_free(&dict);
  if (error_ < 0) return Open::kFailed;  // the context is freed by FFmpeg
  // A camera's session description names its streams and carries their
  // parameter sets: a probe would only hold the first viewer back (it
  // reads up to a decoded picture, most of a group of pictures).
  RtspSessionStreams::sizeFromParameterSets(input_);
  if (!RtspSessionStreams::describesEveryStream(input_)) {
    probed_ = true;
    // The probe reads the stream: a camera that plays on without media
    // (RTCP reports only) would hold it for ever.
    const int64_t probeStart = SteadyClock::systemMs();
    deadlineMs_ = probeStart + kProbeSpanMs + silenceLimitMs_;
    error_ = avformat_find_stream_info(input_, nullptr);
    deadlineMs_ = 0;
    if (silenceCut_ && running_->load()) {
      // What it learnt in the time is not trusted: the stream stopped.
      silentMs_ = SteadyClock::systemMs() - probeStart;
      error_ = AVERROR_EXIT;
      return Open::kFailed;
    }
    if (error_ < 0) return Open::kFailed;
  }
  for (unsigned i = 0; i < input_->nb_streams; ++i) {
    AVMediaType type = input_->streams[i]->codecpar->codec_type;
    if (type == AVMEDIA_TYPE_VIDEO) video_ = static_cast<int>(i);
    if (type == AVMEDIA_TYPE_AUDIO) audio_ = static_cast<int>(i);
  }
  if (video_ < 0) return Open::kNoVideo;
  const AVCodecParameters* v = input_->streams[video_]->codecpar;
  const AVCodecParameters* a = audio_ >= 0 ? input_->streams[audio_]->codecpar : nullptr;
  description_.videoCodecTag = StreamHeader::videoCodecTag(v->codec_id);
  description_.width = static_cast<uint16_t>(v->width);
  description_.height = static_cast<uint16_t>(v->height);
  if (v->extradata) videoExtra_.assign(reinterpret_cast<const char*>(v->extradata), v->extradata_size);
  if (a) {
    description_.audioCodecTag = StreamHeader::audioCodecTag(a->codec_id);
    description_.audioChannels = static_cast<uint8_t>(a->ch_layout.nb_channels);
    description_.audioSampleRate = static_cast<uint32_t>(a->sample_rate);
    if (a->extradata) audioExtra_.assign(reinterpret_cast<const char*>(a->extradata), a->extradata_size);
    if (a->codec_id == AV_CODEC_ID_AAC) adts_.configure(a->extradata, static_cast<size_t>(a->extradata_size));
  }
  description_.videoExtradataSize = static_cast<uint16_t>(videoExtra_.size());
  description_.audioExtradataSize = static_cast<uint16_t>(audioExtra_.size());
  packet_ = av_packet_alloc();
  return Open::kOk;
}

bool RtspPacketSource::releaseHeld(MediaPacketHeader* header, std::string* payload, uint64_t* rawTime) {
  if (held_.empty() || !held_.front().timed) return false;
  Held& front = held_.front();
  *header = front.header;
  *payload = std::move(front.payload);
  *rawTime = front.rawTime;
  held_.pop_front();
  return true;
}

void RtspPacketSource::timeHeld(Held* p, uint64_t ms) {
  p->rawTime = ms;
  p->header.time = static_cast<uint32_t>(ms);
  p->timed = true;
}

void RtspPacketSource::dropUntimed() {
  // One whose stream brought a single time since: the picture interval is
  // not known, and 1 ms before that picture still keeps the order.
  for (Held& p : held_) {
    if (!p.timed && p.nextKnown) timeHeld(&p, p.next > 0 ? p.next - 1 : 0);
  }
  std::erase_if(held_, [](const Held& p) { return !p.timed; });
}

RtspPacketSource::Read RtspPacketSource::next(MediaPacketHeader* header, std::string* payload, uint64_t* rawTime) {
  if (!input_ || !packet_) return Read::kEnd;
  if (releaseHeld(header, payload, rawTime)) return Read::kPacket;
  if (ended_) return Read::kEnd;
  silentMs_ = 0;
  if (mediaHandedOut_) {
    waitingSinceMs_ = SteadyClock::systemMs();
    mediaHandedOut_ = false;
  }
  const int64_t readStartMs = SteadyClock::systemMs();
  int got = AVERROR_EXIT;
  if (!silenceCut_) {
    deadlineMs_ = waitingSinceMs_ + silenceLimitMs_;
    do {
      got = av_read_frame(input_, packet_);
    } while (got == AVERROR(EAGAIN) && running_->load() && !pastDeadline());
    deadlineMs_ = 0;
  }
  if (got < 0) {
    error_ = got;
    noteSilence(got, waitingSinceMs_);
    // A packet still waiting for its time gets none; what was read after it
    // goes out before the end.
    dropUntimed();
    ended_ = true;
    return releaseHeld(header, payload, rawTime) ? Read::kPacket : Read::kEnd;
  }
  // A packet of the camera's picture or sound, usable or not, shows it
  // still sends; RTCP never reaches here, other streams' packets do.
  const int64_t now = SteadyClock::systemMs();
  // A packet handed out by a read as long as the library's own socket
  // time-out (a tenth spare) is the picture its parser held when that
  // time-out ended its read: the camera sent it before the wait and nothing
  // since, and the next read ends too. At the session's start the wait may
  // be the library's fall-back from UDP to TCP.
  const bool heldThroughTimeOut =
      firstMediaMs_ >= 0 && socketTimeoutMs_ > 0 && now - readStartMs >= socketTimeoutMs_ * 9 / 10;
  if ((packet_->stream_index == video_ || packet_->stream_index == audio_) && !silenceCut_ && !heldThroughTimeOut) {
    mediaHandedOut_ = true;
    if (firstMediaMs_ < 0) firstMediaMs_ = now;
    lastMediaMs_ = now;
    mediaFlows_ = now - firstMediaMs_ >= silenceLimitMs_;
  }
  const AVStream* stream = input_->streams[packet_->stream_index];
  const int streamIndex = packet_->stream_index;
  int64_t ts = packet_->pts != AV_NOPTS_VALUE ? packet_->pts : packet_->dts;
  const bool timed = ts != AV_NOPTS_VALUE;
  bool keep = true;
  if (timed) {
    int64_t ms = av_rescale_q_rnd(ts, stream->time_base, AVRational{1, 1000},
                                  static_cast<AVRounding>(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX));
    *rawTime = ms < 0 ? 0 : static_cast<uint64_t>(ms);
    header->time = static_cast<uint32_t>(*rawTime);
  }
  if (packet_->stream_index == video_) {
    header->type = (packet_->flags & AV_PKT_FLAG_KEY) ? MediaPacketHeader::kKeyFrame : MediaPacketHeader::kVideo;
    payload->assign(reinterpret_cast<const char*>(packet_->data), packet_->size);
  } else if (packet_->stream_index == audio_) {
    header->type = MediaPacketHeader::kAudio;
    keep = adts_.wrap(packet_->data, static_cast<size_t>(packet_->size), payload);
  } else {
    keep = false;
  }
  av_packet_unref(packet_);
  if (!keep) return Read::kSkip;
  header->size = static_cast<uint32_t>(payload->size());
  if (held_.size() >= kMaxHeld) dropUntimed();
  if (!timed) {
    // The library gives a session's first picture (its key frame) no time,
    // and the recorder's segment and a viewer's decoder begin with it: it
    // waits for the next two timed packets of its stream and is timed one
    // picture interval (their gap) before the first of them, as the camera
    // took it. A viewer holds a stream's times to rise strictly, and the
    // recorder's index gives each second one key frame: timed just before
    // the next picture, it shared second 0 with a key frame a second
    // later. What the library hands out meanwhile waits behind it: the
    // order stays the library's.
    held_.push_back(Held{*header, std::move(*payload), 0, false, streamIndex});
    return Read::kSkip;
  }
  if (held_.empty()) return Read::kPacket;
  for (Held& p : held_) {
    if (p.timed || p.stream != streamIndex) continue;
    if (!p.nextKnown) {
      p.next = *rawTime;
      p.nextKnown = true;
      continue;
    }
    const uint64_t interval = *rawTime > p.next ? *rawTime - p.next : 1;
    timeHeld(&p, p.next > interval ? p.next - interval : 0);
  }
  held_.push_back(Held{*header, std::move(*payload), *rawTime, true, streamIndex});
  return releaseHeld(header, payload, rawTime) ? Read::kPacket : Read::kSkip;
}
