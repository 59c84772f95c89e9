/*
 * Muxes received video and AAC frames into an MP4 through libavformat, whose output callbacks pass
 * the bytes on to a SavedFile. open only stores the file and the stream facts; the first key frame
 * given to write makes start build the muxer, its streams and the zero point of time. Later frames
 * go through writePacket, and finish writes the index and commits the name. A failure on this path
 * goes through fail, which frees the muxer and discards the file, so write and finish return false
 * until the next open.
 */
#include "player/render/Mp4Remuxer.h"

#include <cerrno>
#include <cstring>

#include "cocos2d.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/mem.h>
}

namespace {

constexpr uint8_t kStartCode[] = {0, 0, 0, 1};
// AAC frames carry 1024 samples each.
constexpr int kAacFrameSamples = 1024;

// The ADTS header some cameras keep in front of each AAC frame; MP4 wants
// the bare frame and the header's facts as an AudioSpecificConfig:
//
//   syncword 12 bits FFF | id 1 | layer 2 | protection_absent 1
//   profile 2 (object type - 1) | sampling_frequency_index 4 | private 1
//   channel_configuration 3 | ... | frame_length 13 | ...   (7 bytes, 9 with a CRC)
//
//   AudioSpecificConfig: object type 5 | frequency index 4 | channels 4 | 000
constexpr size_t kAdtsSize = 7;

// Returns how many bytes to skip: 7 when the protection bit is set (second byte F1), 9 when a CRC
// follows (F0). 0 means a bare frame, and also a header with nothing behind it, so skipping never
// leaves an empty payload.
size_t adtsHeaderSize(const uint8_t* p, size_t n) {
  if (n < kAdtsSize || p[0] != 0xFF || (p[1] & 0xF0) != 0xF0) return 0;
  size_t size = (p[1] & 0x01) ? kAdtsSize : kAdtsSize + 2;
  return size < n ? size : 0;
}

// Reads p[2] and p[3], so call it only after adtsHeaderSize returned nonzero. Example: 50 80 there
// gives object type 2, frequency index 4 and 2 channels, which pack into 12 10.
std::vector<uint8_t> configFromAdts(const uint8_t* p) {
  const int objectType = ((p[2] >> 6) & 0x03) + 1;
  const int frequency = (p[2] >> 2) & 0x0F;
  const int channels = ((p[2] & 0x01) << 2) | ((p[3] >> 6) & 0x03);
  return {static_cast<uint8_t>((objectType << 3) | (frequency >> 1)),
          static_cast<uint8_t>(((frequency & 0x01) << 7) | (channels << 3))};
}

// Where the next NAL unit of an Annex B buffer starts after from (past its
// start code), or n.
size_t nextUnit(const uint8_t* p, size_t n, size_t from, size_t* codeStart) {
  // For 00 00 00 01 67 the match is at i = 1; the zero before it belongs to the code, so codeStart
  // is 0 and the unit starts at 4. Without that step back, the extra zero would be counted into
  // the preceding unit.
  for (size_t i = from; i + 3 <= n; ++i) {
    if (p[i] == 0 && p[i + 1] == 0 && p[i + 2] == 1) {
      *codeStart = (i > 0 && p[i - 1] == 0) ? i - 1 : i;
      return i + 3;
    }
  }
  *codeStart = n;
  return n;
}

bool isAnnexB(const std::vector<uint8_t>& d) {
  return (d.size() >= 4 && d[0] == 0 && d[1] == 0 && d[2] == 0 && d[3] == 1) ||
         (d.size() >= 3 && d[0] == 0 && d[1] == 0 && d[2] == 1);
}

// The type sits in different bits per codec: H.264 67 and 68 give 7 and 8, H.265 40, 42 and 44
// give 32, 33 and 34.
bool isParameterSet(AVCodecID codec, uint8_t header) {
  if (codec == AV_CODEC_ID_H264) {
    const int type = header & 0x1F;
    return type == 7 || type == 8;  // SPS, PPS
  }
  const int type = (header >> 1) & 0x3F;
  return type >= 32 && type <= 34;  // VPS, SPS, PPS
}

// The parameter sets a key frame carries in line, as Annex B extradata.
std::vector<uint8_t> parameterSetsOf(AVCodecID codec, const std::vector<uint8_t>& frame) {
  std::vector<uint8_t> sets;
  const uint8_t* p = frame.data();
  const size_t n = frame.size();
  size_t code = 0;
  size_t at = nextUnit(p, n, 0, &code);
  while (at < n) {
    size_t nextCode = 0;
    size_t next = nextUnit(p, n, at, &nextCode);
    // An empty unit between two start codes is passed over. Kept units get a four-byte code
    // whatever length theirs had, so the sets of two frames compare equal when only the code
    // lengths differ.
    if (nextCode > at && isParameterSet(codec, p[at])) {
      sets.insert(sets.end(), std::begin(kStartCode), std::end(kStartCode));
      sets.insert(sets.end(), p + at, p + nextCode);
    }
    at = next;
  }
  return sets;
}

bool copyExtradata(AVCodecParameters* par, const std::vector<uint8_t>& data) {
  if (data.empty()) return true;
  // Must come from libav's allocator, because the stream's parameters own it and free it with the
  // format context. The zeroed padding is there for bit readers that read past the end.
  par->extradata = static_cast<uint8_t*>(av_mallocz(data.size() + AV_INPUT_BUFFER_PADDING_SIZE));
  if (!par->extradata) return false;
  std::memcpy(par->extradata, data.data(), data.size());
  par->extradata_size = static_cast<int>(data.size());
  return true;
}

}  // namespace

Mp4Remuxer::~Mp4Remuxer() { abandon(); }

bool Mp4Remuxer::open(std::unique_ptr<SavedFile> file, const PushStreamInfo& video, const PushAudioInfo& audio) {
  abandon();
  failed_ = false;
  error_ = 0;
  path_.clear();
  written_ = 0;
  // Taken before the checks below, so that fail can discard it when one of them refuses the
  // stream.
  file_ = std::move(file);
  video_ = video;
  audio_ = audio;
  audioConfig_ = audio.codec == AV_CODEC_ID_AAC && audio.extradata.size() >= 2 ? audio.extradata
                                                                                  : std::vector<uint8_t>{};
  if (!file_) return fail("no file", EBADF);
  if (video.videoCodec != AV_CODEC_ID_H264 && video.videoCodec != AV_CODEC_ID_HEVC) {
    return fail("a video codec MP4 does not take as received", EINVAL);
  }
  // The upper limit keeps the later casts of the unit to AVRational's int from overflowing.
  if (video.timeUnit == 0 || video.timeUnit > INT32_MAX) return fail("no time unit", EINVAL);
  return true;
}

// The file's own errno explains a failure best (a full disk); else the
// muxer's, when it is one.
bool Mp4Remuxer::fail(const char* what, int code) {
  // Only the first failure is logged and kept. Libav codes are negated errnos, so -28 becomes 28;
  // its tag codes, such as the one for invalid data, lie far above 4096 and become EIO.
  if (!failed_) {
    cocos2d::log("Mp4Remuxer: %s (%d)", what, code);
    failed_ = true;
    const int posix = code < 0 ? -code : code;
    error_ = file_ && file_->error() != 0 ? file_->error() : (posix > 0 && posix < 4096 ? posix : EIO);
  }
  close();
  if (file_) file_->discard();
  return false;
}

int Mp4Remuxer::error() const { return failed_ ? error_ : 0; }

const std::string& Mp4Remuxer::path() const { return path_; }

double Mp4Remuxer::seconds() const {
  return video_.timeUnit ? static_cast<double>(lastVideoTime_) / video_.timeUnit : 0;
}

bool Mp4Remuxer::write(const MediaFrame& frame) {
  if (failed_ || !file_) return false;
  if (frame.empty()) return true;
  if (frame.isAudio()) {
    if (audio_.codec != AV_CODEC_ID_AAC) return true;
    const size_t skip = adtsHeaderSize(frame.data.data(), frame.size());
    // Sound that arrives before the first key frame is not written, but its ADTS header can still
    // supply the configuration that start needs to add the audio stream.
    if (skip && audioConfig_.empty()) audioConfig_ = configFromAdts(frame.data.data());
    // Streams cannot be added once the header is out, so a configuration that comes later leaves
    // this file without sound.
    if (!headerWritten_ || audioIndex_ < 0) return true;
    // The cast to 32 bits carries the difference over a wrap of the clock: base 4294967290 and
    // frame time 10 give 16, while a frame from before the base comes out negative.
    const int64_t time = static_cast<int32_t>(frame.timeMs - baseTime_);
    if (time < 0) return true;  // sound from before the first picture
    return writePacket(audioIndex_, frame.data.data() + skip, frame.size() - skip, time, true);
  }
  if (!headerWritten_) {
    if (!frame.isVideoKey()) return true;
    // The key frame that starts the file is not used up here: it goes on below and is written as
    // the first picture, at time 0.
    if (!start(frame)) return false;
  }
  const int64_t time = static_cast<int32_t>(frame.timeMs - baseTime_);
  if (time < 0) return true;
  if (!writePacket(videoIndex_, frame.data.data(), frame.size(), time, frame.isVideoKey())) return false;
  lastVideoTime_ = time;
  return true;
}

// write does not ask this itself, so the caller has to ask before it passes the frame on. The sets
// are compared byte for byte with those the header was built from.
bool Mp4Remuxer::changesStream(const MediaFrame& frame) const {
  if (!headerWritten_ || headerSets_.empty() || !frame.isVideoKey() || !isAnnexB(frame.data)) return false;
  const std::vector<uint8_t> sets = parameterSetsOf(video_.videoCodec, frame.data);
  return !sets.empty() && sets != headerSets_;
}

// The header waits for the first key frame: its in-line parameter sets
// are what its pictures were coded with, and the file starts with a
// picture every player can show.
bool Mp4Remuxer::start(const MediaFrame& key) {
  std::vector<uint8_t> extradata = video_.videoExtradata;
  if (isAnnexB(key.data)) {
    std::vector<uint8_t> inLine = parameterSetsOf(video_.videoCodec, key.data);
    if (!inLine.empty()) {
      // Sets found in the key frame win over the stream header's, which may describe an earlier
      // coding.
      extradata = std::move(inLine);
    } else if (!isAnnexB(extradata)) {
      // Length-prefixed parameter sets beside start-code frames: the muxer
      // would copy the frames unconverted.
      return fail("key frame without parameter sets and no start-code extradata", EINVAL);
    }
  } else if (extradata.empty() || isAnnexB(extradata)) {
    return fail("length-prefixed frames without their configuration record", EINVAL);
  }
  if (avformat_alloc_output_context2(&format_, nullptr, "mp4", nullptr) < 0 || !format_) {
    return fail("no MP4 muxer", ENOMEM);
  }
  auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBufferBytes));
  // The context keeps this object's address for its callbacks. Seeking is needed because the muxer
  // goes back to fill in the size of the media data once it is known.
  io_ = buffer ? avio_alloc_context(buffer, kIoBufferBytes, 1, this, nullptr, &Mp4Remuxer::writeCallback,
                                    &Mp4Remuxer::seekCallback)
               : nullptr;
  if (!io_) {
    av_free(buffer);
    return fail("no output buffer", ENOMEM);
  }
  format_->pb = io_;
  format_->flags |= AVFMT_FLAG_CUSTOM_IO;
  // Stays unset for length-prefixed streams, whose frames changesStream does not examine.
  if (isAnnexB(extradata)) headerSets_ = extradata;
  if (!addVideoStream(extradata)) return fail("no video stream", ENOMEM);
  if (!audioConfig_.empty() && audio_.sampleRate > 0 && !addAudioStream()) return fail("no audio stream", ENOMEM);
  int ret = avformat_write_header(format_, nullptr);
  if (ret < 0 || file_->failed()) return fail("header not written", ret);
  // Set only after the header went out whole; from here on write lets sound through and finish has
  // something to close.
  headerWritten_ = true;
  baseTime_ = key.timeMs;
  return true;
}

bool Mp4Remuxer::addVideoStream(const std::vector<uint8_t>& extradata) {
  AVStream* stream = avformat_new_stream(format_, nullptr);
  if (!stream) return false;
  AVCodecParameters* par = stream->codecpar;
  par->codec_type = AVMEDIA_TYPE_VIDEO;
  par->codec_id = video_.videoCodec;
  par->width = video_.width;
  par->height = video_.height;
  stream->time_base = AVRational{1, static_cast<int>(video_.timeUnit)};
  videoIndex_ = stream->index;
  return copyExtradata(par, extradata);
}

bool Mp4Remuxer::addAudioStream() {
  AVStream* stream = avformat_new_stream(format_, nullptr);
  if (!stream) return false;
  AVCodecParameters* par = stream->codecpar;
  par->codec_type = AVMEDIA_TYPE_AUDIO;
  par->codec_id = AV_CODEC_ID_AAC;
  par->sample_rate = audio_.sampleRate;
  // A missing channel count is taken as mono.
  av_channel_layout_default(&par->ch_layout, audio_.channels > 0 ? audio_.channels : 1);
  par->frame_size = kAacFrameSamples;
  stream->time_base = AVRational{1, audio_.sampleRate};
  audioIndex_ = stream->index;
  return copyExtradata(par, audioConfig_);
}

// Times come in the video's unit for both streams; the muxer wants each
// stream's own, and each stream's times strictly rising (a camera may
// stamp two frames alike, or step back a little after a clock jump).
bool Mp4Remuxer::writePacket(int stream, const uint8_t* data, size_t size, int64_t time, bool key) {
  if (size == 0) return true;
  AVPacket* packet = av_packet_alloc();
  if (!packet || av_new_packet(packet, static_cast<int>(size)) < 0) {
    av_packet_free(&packet);
    return fail("no packet", ENOMEM);
  }
  std::memcpy(packet->data, data, size);
  const AVRational unit{1, static_cast<int>(video_.timeUnit)};
  // The stream's time base is read here and not remembered, since writing the header may have
  // changed it. With unit 1000 and a 48000 Hz audio stream, time 500 becomes 24000.
  int64_t dts = av_rescale_q(time, unit, format_->streams[stream]->time_base);
  int64_t& last = lastDts_[stream == videoIndex_ ? 0 : 1];
  // If the last time was 640 and this one is 640 or less, 641 is written. last starts at -1, so a
  // first time of 0 passes unchanged.
  if (dts <= last) dts = last + 1;
  last = dts;
  packet->pts = packet->dts = dts;
  packet->stream_index = stream;
  if (key) packet->flags |= AV_PKT_FLAG_KEY;
  int ret = av_write_frame(format_, packet);
  av_packet_free(&packet);
  // The file is asked as well, because output is buffered and a failed write need not show in this
  // call's result.
  if (ret < 0 || file_->failed()) return fail("frame not written", ret);
  ++written_;
  return true;
}

bool Mp4Remuxer::finish(const std::string& name) {
  if (failed_ || !file_) return false;
  if (!headerWritten_) return fail("no key frame came: nothing to save", ENODATA);
  int ret = av_write_trailer(format_);
  // Pushes out what is still in the buffer, so that the check below covers the last bytes before
  // the file gets its name.
  if (ret >= 0) avio_flush(io_);
  if (ret < 0 || file_->failed()) return fail("index not written", ret);
  close();
  if (!file_->commit(name)) return fail("file not named", file_->error());
  path_ = file_->path();
  return true;
}

void Mp4Remuxer::abandon() {
  close();
  if (file_) file_->discard();
  headerWritten_ = false;
  // close leaves these as they are, so hasAudio and seconds still answer for a finished or failed
  // file until the next open or abandon.
  videoIndex_ = audioIndex_ = -1;
  lastDts_[0] = lastDts_[1] = -1;
  lastVideoTime_ = 0;
}

void Mp4Remuxer::close() {
  if (io_) {
    // Freed through the context, since libav may have replaced the buffer handed to it, and
    // avio_context_free does not free it.
    av_freep(&io_->buffer);
    avio_context_free(&io_);
  }
  if (format_) {
    format_->pb = nullptr;
    avformat_free_context(format_);
    format_ = nullptr;
  }
  headerWritten_ = false;
}

int Mp4Remuxer::writeCallback(void* opaque, uint8_t* data, int size) {
  auto* self = static_cast<Mp4Remuxer*>(opaque);
  if (size < 0 || !self->file_->write(data, static_cast<size_t>(size))) return AVERROR(self->file_->error());
  return size;
}

int64_t Mp4Remuxer::seekCallback(void* opaque, int64_t offset, int whence) {
  auto* self = static_cast<Mp4Remuxer*>(opaque);
  // This flag asks for the file's size and must not move the position. The force flag is only a
  // hint and is masked off, which leaves a plain whence for seek.
  if (whence & AVSEEK_SIZE) return self->file_->size();
  const int64_t at = self->file_->seek(offset, whence & ~AVSEEK_FORCE);
  return at < 0 ? AVERROR(self->file_->error()) : at;
}
