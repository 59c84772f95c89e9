#include "core/media/StreamHeader.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <cstring>
#include <random>

#include "core/base/ByteOrder.h"

namespace {

constexpr size_t kOffsetsAt = 29;
constexpr size_t kSizesAt = 309;
const uint8_t kStartCode[4] = {0, 0, 0, 1};

}  // namespace

void StreamHeader::write(const t_VideoHeader& h, uint8_t* out) {
  using namespace byteorder;
  memcpy(out, h.marker, 4);
  putBE32(out + 4, h.videoCodecTag);
  putBE16(out + 8, h.width);
  putBE16(out + 10, h.height);
  putBE32(out + 12, h.audioCodecTag);
  out[16] = h.audioChannels;
  putBE32(out + 17, h.audioSampleRate);
  putBE16(out + 21, h.timeScale);
  putBE16(out + 23, h.videoExtradataSize);
  putBE16(out + 25, h.audioExtradataSize);
  putBE16(out + 27, h.indexCount);
  for (size_t i = 0; i < t_VideoHeader::kIndexEntries; ++i) {
    putBE32(out + kOffsetsAt + 4 * i, h.indexOffsets[i]);
    putBE32(out + kSizesAt + 4 * i, h.indexSizes[i]);
  }
}

bool StreamHeader::read(const uint8_t* in, size_t length, t_VideoHeader* h) {
  using namespace byteorder;
  if (length < t_VideoHeader::kSize) return false;
  *h = t_VideoHeader();
  memcpy(h->marker, in, 4);
  h->videoCodecTag = getBE32(in + 4);
  h->width = getBE16(in + 8);
  h->height = getBE16(in + 10);
  h->audioCodecTag = getBE32(in + 12);
  h->audioChannels = in[16];
  h->audioSampleRate = getBE32(in + 17);
  h->timeScale = getBE16(in + 21);
  h->videoExtradataSize = getBE16(in + 23);
  h->audioExtradataSize = getBE16(in + 25);
  h->indexCount = getBE16(in + 27);
  // A ".fm" index count names the last used second, so entry indexCount is
  // itself in use.
  size_t used = std::min<size_t>(size_t{h->indexCount} + 1, t_VideoHeader::kIndexEntries);
  for (size_t i = 0; i < used; ++i) {
    h->indexOffsets[i] = getBE32(in + kOffsetsAt + 4 * i);
    h->indexSizes[i] = getBE32(in + kSizesAt + 4 * i);
  }
  return true;
}

std::string StreamHeader::build(t_VideoHeader header, const std::string& videoExtradata,
                                const std::string& audioExtradata) {
  if (videoExtradata.size() > 0xFFFF || audioExtradata.size() > 0xFFFF) return "";
  header.videoExtradataSize = static_cast<uint16_t>(videoExtradata.size());
  header.audioExtradataSize = static_cast<uint16_t>(audioExtradata.size());
  std::string out(t_VideoHeader::kSize, '\0');
  write(header, reinterpret_cast<uint8_t*>(out.data()));
  out += videoExtradata;
  out += audioExtradata;
  return out;
}

bool StreamHeader::parse(const uint8_t* in, size_t length, t_VideoHeader* header,
                         std::string* videoExtradata, std::string* audioExtradata) {
  if (!read(in, length, header)) return false;
  size_t need = t_VideoHeader::kSize + header->videoExtradataSize + header->audioExtradataSize;
  if (length < need) return false;
  const char* p = reinterpret_cast<const char*>(in) + t_VideoHeader::kSize;
  if (videoExtradata) videoExtradata->assign(p, header->videoExtradataSize);
  if (audioExtradata)
    audioExtradata->assign(p + header->videoExtradataSize, header->audioExtradataSize);
  return true;
}

StreamHeader::Check StreamHeader::parseChecked(const uint8_t* in, size_t length, t_VideoHeader* header,
                                               std::string* videoExtradata, std::string* audioExtradata) {
  if (!in || !read(in, length, header)) return Check::kShort;
  if (header->timeScale == 0) return Check::kTimeScale;
  if (header->indexCount > t_VideoHeader::kIndexEntries) return Check::kIndexCount;
  // 16-bit sizes: the sum cannot overflow size_t.
  size_t need = t_VideoHeader::kSize + size_t{header->videoExtradataSize} + header->audioExtradataSize;
  if (length < need) return Check::kExtradata;
  const char* p = reinterpret_cast<const char*>(in) + t_VideoHeader::kSize;
  if (videoExtradata) videoExtradata->assign(p, header->videoExtradataSize);
  if (audioExtradata) audioExtradata->assign(p + header->videoExtradataSize, header->audioExtradataSize);
  return Check::kOk;
}

const char* StreamHeader::checkName(Check check) {
  switch (check) {
    case Check::kOk:
      return "ok";
    case Check::kShort:
      return "shorter than 589 bytes";
    case Check::kTimeScale:
      return "time scale 0";
    case Check::kIndexCount:
      return "index count over 70";
    case Check::kExtradata:
      return "extradata beyond the header";
  }
  return "?";
}

t_VideoHeader StreamHeader::cameraHeader(uint16_t width, uint16_t height) {
  t_VideoHeader h;
  h.videoCodecTag = videoCodecTag(AV_CODEC_ID_H264);
  h.width = width;
  h.height = height;
  h.audioCodecTag = audioCodecTag(AV_CODEC_ID_AAC);
  h.audioChannels = 1;
  h.audioSampleRate = kCameraSampleRate;
  h.timeScale = kTimeScale;
  return h;
}

std::string StreamHeader::cameraStreamHeader(uint16_t width, uint16_t height,
                                             const std::string& sps, const std::string& pps) {
  std::string video;
  video.append(reinterpret_cast<const char*>(kStartCode), 4);
  video += sps;
  video.append(reinterpret_cast<const char*>(kStartCode), 4);
  video += pps;
  std::string audio(reinterpret_cast<const char*>(kCameraAudioConfig), 2);
  return build(cameraHeader(width, height), video, audio);
}

std::string StreamHeader::block(const std::string& streamHeader) {
  if (streamHeader.size() >= kBlockSize) return streamHeader;
  // Filler is meaningless to the reader; a fixed-seed generator keeps it
  // initialised without spending real randomness on it.
  static thread_local std::minstd_rand filler(0x5eed);
  std::string out = streamHeader;
  out.reserve(kBlockSize);
  while (out.size() < kBlockSize) out.push_back(static_cast<char>(filler() & 0xFF));
  return out;
}

uint32_t StreamHeader::videoCodecTag(int avCodecId) {
  const AVCodecTag* tables[] = {avformat_get_mov_video_tags(), avformat_get_riff_video_tags(),
                                nullptr};
  return av_codec_get_tag(tables, static_cast<AVCodecID>(avCodecId));
}

uint32_t StreamHeader::audioCodecTag(int avCodecId) {
  const AVCodecTag* tables[] = {avformat_get_mov_audio_tags(), avformat_get_riff_audio_tags(),
                                nullptr};
  return av_codec_get_tag(tables, static_cast<AVCodecID>(avCodecId));
}

int StreamHeader::videoCodecId(uint32_t tag) {
  const AVCodecTag* tables[] = {avformat_get_mov_video_tags(), avformat_get_riff_video_tags(),
                                nullptr};
  return av_codec_get_id(tables, tag);
}

int StreamHeader::audioCodecId(uint32_t tag) {
  const AVCodecTag* tables[] = {avformat_get_mov_audio_tags(), avformat_get_riff_audio_tags(),
                                nullptr};
  return av_codec_get_id(tables, tag);
}
