#include "devicehost/ftp/RecordCameraFtpFile.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/mathematics.h>
}

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/media/FmFileHeader.h"
#include "core/media/MediaPacketHeader.h"
#include "devicehost/stream/AdtsWrapper.h"
#include "devicehost/stream/MediaChunkChain.h"

namespace {

// Small enough that a camera's clip opens quickly; a container that needs
// more is opened again with FFmpeg's own default.
constexpr const char* kSmallProbe = "38000";

// False with errno set when the bytes could not all be written.
bool writeAllAt(int fd, const std::string& bytes, off_t at) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = pwrite(fd, bytes.data() + done, bytes.size() - done, at + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) errno = ENOSPC;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

std::string extradataOf(const AVCodecParameters* p) {
  if (p == nullptr || p->extradata == nullptr || p->extradata_size <= 0) return {};
  return std::string(reinterpret_cast<const char*>(p->extradata), static_cast<size_t>(p->extradata_size));
}

}  // namespace

RecordCameraFtpFile::RecordCameraFtpFile(std::string sourcePath, int cameraId, int64_t endTime, Hooks hooks)
    : sourcePath_(std::move(sourcePath)), cameraId_(cameraId), endTime_(endTime), hooks_(std::move(hooks)) {}

RecordCameraFtpFile::~RecordCameraFtpFile() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
}

void RecordCameraFtpFile::start() {
  if (running_.exchange(true)) return;
  thread_ = std::thread([this] {
    outcome_ = convert();
    running_ = false;
  });
}

RecordCameraFtpFile::Outcome RecordCameraFtpFile::fail(Outcome outcome) {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  // The output goes first: an output beside no upload would look like an
  // upload of its own to the sweep at the next start.
  unlinkOutput();
  // Stopped (the program closes), or short of something that passes: the
  // upload is whole and waits for the next try.
  if (outcome == Outcome::kStopped) return outcome;
  if (shortage_ != 0) {
    std::fprintf(stderr, "ftp upload of camera %d not converted now (%s), kept for another try\n", cameraId_,
                 std::strerror(shortage_));
    return Outcome::kRetryLater;
  }
  unlinkSource();
  if (hooks_.reportEvent) hooks_.reportEvent(cameraId_, kEventType);
  return outcome;
}

bool RecordCameraFtpFile::openInput(AVFormatContext** input, bool smallProbe) {
  AVDictionary* options = nullptr;
  if (smallProbe) av_dict_set(&options, "probesize", kSmallProbe, 0);
  int opened = avformat_open_input(input, sourcePath_.c_str(), nullptr, &options);
  av_dict_free(&options);
  if (opened < 0) {
    if (passing(AVUNERROR(opened))) shortage_ = AVUNERROR(opened);
    std::fprintf(stderr, "Could not open input url '%s'\n", sourcePath_.c_str());
    return false;
  }
  int found = avformat_find_stream_info(*input, nullptr);
  if (found < 0) {
    if (passing(AVUNERROR(found))) shortage_ = AVUNERROR(found);
    std::fprintf(stderr, "Failed to retrieve input stream information\n");
    avformat_close_input(input);
    return false;
  }
  return true;
}

bool RecordCameraFtpFile::passing(int error) {
  return error == EMFILE || error == ENFILE || error == ENOMEM || error == ENOSPC || error == EDQUOT;
}

RecordCameraFtpFile::Outcome RecordCameraFtpFile::convert() {
  // A file that cannot be created is reported like an unreadable upload:
  // deleting the upload silently would lose the alarm.
  fd_ = open(outputPath().c_str(), O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd_ < 0) {
    if (passing(errno)) shortage_ = errno;
    return fail(Outcome::kNoOutput);
  }
  AVFormatContext* input = nullptr;
  bool opened = openInput(&input, true);
  Outcome outcome = Outcome::kUnreadable;
  if (opened) {
    outcome = convertOpened(input);
    avformat_close_input(&input);
  }
  if ((outcome == Outcome::kUnreadable || outcome == Outcome::kNoVideo) && shortage_ == 0) {
    // A container the small probe could not see into gets one more try.
    bodyBytes_ = 0;
    writeFailed_ = false;
    const bool emptied = ftruncate(fd_, 0) == 0;
    if (emptied) outputBytes_ = 0;
    if (emptied && openInput(&input, false)) {
      outcome = convertOpened(input);
      avformat_close_input(&input);
    }
  }
  if (outcome != Outcome::kUploaded && outcome != Outcome::kUploadFailed && outcome != Outcome::kKept &&
      outcome != Outcome::kRetryLater) {
    return fail(outcome);
  }
  return outcome;
}

RecordCameraFtpFile::Outcome RecordCameraFtpFile::convertOpened(AVFormatContext* input) {
  int video = -1;
  int audio = -1;
  for (unsigned i = 0; i < input->nb_streams; ++i) {
    AVMediaType type = input->streams[i]->codecpar->codec_type;
    if (type == AVMEDIA_TYPE_VIDEO) video = static_cast<int>(i);
    if (type == AVMEDIA_TYPE_AUDIO) audio = static_cast<int>(i);
  }
  if (video < 0) return Outcome::kNoVideo;
  const AVCodecParameters* vp = input->streams[video]->codecpar;
  const AVCodecParameters* ap = audio >= 0 ? input->streams[audio]->codecpar : nullptr;

  t_VideoHeader header;
  header.videoCodecTag = StreamHeader::videoCodecTag(vp->codec_id);
  header.width = static_cast<uint16_t>(vp->width);
  header.height = static_cast<uint16_t>(vp->height);
  std::string videoExtra = extradataOf(vp);
  std::string audioExtra = extradataOf(ap);
  AdtsWrapper adts;
  bool aac = ap != nullptr && ap->codec_id == AV_CODEC_ID_AAC;
  if (ap != nullptr) {
    header.audioCodecTag = StreamHeader::audioCodecTag(ap->codec_id);
    header.audioChannels = static_cast<uint8_t>(ap->ch_layout.nb_channels);
    header.audioSampleRate = static_cast<uint32_t>(ap->sample_rate);
    if (aac) adts.configure(reinterpret_cast<const uint8_t*>(audioExtra.data()), audioExtra.size());
  }
  header.timeScale = StreamHeader::kTimeScale;
  header.videoExtradataSize = static_cast<uint16_t>(videoExtra.size());
  header.audioExtradataSize = static_cast<uint16_t>(audioExtra.size());
  if (videoExtra.size() + audioExtra.size() > FmFileHeader::kExtradataRoom) return Outcome::kUnreadable;
  // Room for the header, written once the index is known.
  if (!writeOutput(std::string(FmFileHeader::kSize, '\0'), 0)) return noOutput();

  MediaChunkChain chain(this, hooks_.bodyKey, false);
  bool entryTaken[t_VideoHeader::kIndexEntries] = {};
  int lastEntry = -1;
  int64_t base = -1;
  int64_t elapsed = 0;
  AVPacket* packet = av_packet_alloc();
  if (packet == nullptr) {
    shortage_ = ENOMEM;
    return Outcome::kNoOutput;
  }
  std::string wrapped;
  while (!stop_ && !writeFailed_) {
    int got = av_read_frame(input, packet);
    if (got == AVERROR(EAGAIN)) continue;
    if (got < 0) {
      if (passing(AVUNERROR(got))) shortage_ = AVUNERROR(got);
      break;
    }
    bool isVideo = packet->stream_index == video;
    bool isAudio = packet->stream_index == audio;
    int64_t stamp = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
    if ((!isVideo && !isAudio) || stamp == AV_NOPTS_VALUE) {
      av_packet_unref(packet);
      continue;
    }
    int64_t ms = av_rescale_q_rnd(stamp, input->streams[packet->stream_index]->time_base, AVRational{1, 1000},
                                  static_cast<AVRounding>(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX));
    // AAC's priming samples sit before zero; the packet field has no sign,
    // and a wrapped time would stall the clip's clock for good.
    if (ms < 0) ms = 0;
    if (ms > UINT32_MAX) ms = UINT32_MAX;
    uint32_t time = static_cast<uint32_t>(ms);
    const uint8_t* payload = packet->data;
    size_t size = static_cast<size_t>(packet->size);
    if (isAudio && aac) {
      if (!adts.enabled() || !adts.wrap(packet->data, size, &wrapped)) {
        av_packet_unref(packet);
        continue;
      }
      payload = reinterpret_cast<const uint8_t*>(wrapped.data());
      size = wrapped.size();
    }
    if (base < 0 && time != 0) base = time;
    if (base >= 0 && time > base) elapsed = time - base;
    int64_t second = elapsed / 1000;
    bool key = isVideo && (packet->flags & AV_PKT_FLAG_KEY) != 0;
    MediaPacketHeader record;
    record.type = key ? MediaPacketHeader::kKeyFrame : isVideo ? MediaPacketHeader::kVideo : MediaPacketHeader::kAudio;
    record.time = time;
    record.size = static_cast<uint32_t>(size);
    bool opens = key && second <= FmFileHeader::kMaxIndexCount && !entryTaken[second] &&
                 (lastEntry < 0 ? second == 0 : second > lastEntry + 1);
    if (opens) {
      chain.writeRecord(record, payload, true);
      header.indexOffsets[second] = lastKeyOffset_;
      header.indexSizes[second] = lastKeySize_;
      entryTaken[second] = true;
      lastEntry = static_cast<int>(second);
      // The same meaning as the local store's files: the last indexed second.
      header.indexCount = static_cast<uint16_t>(second);
    } else if (lastEntry >= 0) {
      // Before the first entry nothing in the body could be found again.
      chain.writeRecord(record, payload, false);
    }
    av_packet_unref(packet);
    if (key && elapsed >= kEndAfterMs) break;
  }
  av_packet_free(&packet);
  if (stop_) return Outcome::kStopped;
  chain.flush();
  if (writeFailed_) return Outcome::kNoOutput;
  // Cut short by a shortage: not a clip without video.
  if (shortage_ != 0) return Outcome::kNoOutput;
  if (lastEntry < 0) return Outcome::kNoVideo;
  std::string extradata = videoExtra + audioExtra;
  std::string finalHeader = FmFileHeader::build(header, extradata, hooks_.headerKey ? hooks_.headerKey() : "");
  if (finalHeader.size() != FmFileHeader::kSize) return Outcome::kNoOutput;
  if (!writeOutput(finalHeader, 0)) return noOutput();
  if (close(fd_) != 0) {
    fd_ = -1;
    return noOutput();
  }
  fd_ = -1;
  const int64_t startTime = endTime_ - elapsed / 1000;
  bool uploaded = hooks_.upload && hooks_.upload(outputPath(), cameraId_, startTime, endTime_) == FileUploadReply::kTaken;
  // A recording the link did not take waits for another try, as cloud
  // segments do; only one nothing could keep is lost (and said so).
  bool kept = !uploaded && hooks_.keep && hooks_.keep(outputPath(), cameraId_, startTime, endTime_);
  unlinkOutput();
  if (!uploaded && !kept && hooks_.keep) {
    // The camera was told its upload is safe here: it stays to be
    // converted and kept again, never dropped.
    std::fprintf(stderr, "ftp recording of camera %d neither uploaded nor kept now; its upload waits\n", cameraId_);
    return Outcome::kRetryLater;
  }
  if (!uploaded && !kept) std::fprintf(stderr, "ftp recording of camera %d not uploaded and not kept\n", cameraId_);
  unlinkSource();
  return uploaded ? Outcome::kUploaded : kept ? Outcome::kKept : Outcome::kUploadFailed;
}

bool RecordCameraFtpFile::writeOutput(const std::string& bytes, off_t at) {
  const int64_t end = static_cast<int64_t>(at) + static_cast<int64_t>(bytes.size());
  const int64_t grows = end - outputBytes_.load();
  if (grows > 0 && end > roomUntil_ && hooks_.room) {
    // Another program may have filled the disk since the conversion began:
    // it stops here, as at a full disk, and its upload waits for room.
    const int64_t room = hooks_.room();
    if (room < grows) {
      errno = ENOSPC;
      return false;
    }
    roomUntil_ = outputBytes_.load() + std::min(room, kRoomStepBytes);
  }
  if (!writeAllAt(fd_, bytes, at)) return false;
  if (grows > 0) outputBytes_ = end;
  return true;
}

void RecordCameraFtpFile::unlinkOutput() {
  unlink(outputPath().c_str());
  outputBytes_ = 0;
  roomUntil_ = 0;
}

void RecordCameraFtpFile::unlinkSource() {
  unlink(sourcePath_.c_str());
  sourceGone_ = true;
}

RecordCameraFtpFile::Outcome RecordCameraFtpFile::noOutput() {
  if (passing(errno)) shortage_ = errno;
  return Outcome::kNoOutput;
}

bool RecordCameraFtpFile::writeBody(const std::string& cipher) {
  if (writeFailed_) return false;
  if (!writeOutput(cipher, static_cast<off_t>(FmFileHeader::kSize) + bodyBytes_)) {
    if (passing(errno)) shortage_ = errno;
    writeFailed_ = true;
    return false;
  }
  bodyBytes_ += static_cast<uint32_t>(cipher.size());
  return true;
}

IMediaChunkSink::Result RecordCameraFtpFile::sendKeyUnit(uint32_t, uint32_t, const std::string& cipher) {
  lastKeyOffset_ = bodyBytes_;
  lastKeySize_ = static_cast<uint32_t>(cipher.size());
  return writeBody(cipher) ? Result::kSent : Result::kClosed;
}

IMediaChunkSink::Result RecordCameraFtpFile::sendChunk(const std::string& cipher) {
  return writeBody(cipher) ? Result::kSent : Result::kClosed;
}
