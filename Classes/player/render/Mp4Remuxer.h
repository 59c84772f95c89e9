// Puts a camera's received H.264 (or H.265) and AAC frames into an MP4 file
// as they came, without decoding: the parameter sets go into the header
// (from the stream header, else from the first key frame), times count in
// the stream's own unit from the first key frame and always rise, and the
// index (moov) is written when the file is finished. Output goes through a
// SavedFile, so only a finished file takes its name. One thread at a time
// (the recorder's writer).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "player/decode/MediaFrame.h"
#include "player/render/PushAudio.h"
#include "player/render/PushPlayback.h"
#include "player/render/SavedFile.h"

struct AVFormatContext;
struct AVIOContext;

class Mp4Remuxer {
 public:
  // Bytes the muxer hands to the file per write.
  static constexpr int kIoBufferBytes = 64 * 1024;

  Mp4Remuxer() = default;
  Mp4Remuxer(const Mp4Remuxer&) = delete;
  Mp4Remuxer& operator=(const Mp4Remuxer&) = delete;
  // An unfinished file is abandoned (removed).
  ~Mp4Remuxer();

  // Takes the open file. False (file discarded) when the video codec is
  // one MP4 cannot carry as received or the time unit is missing. Sound
  // other than AAC is left out: the file then has pictures only.
  bool open(std::unique_ptr<SavedFile> file, const PushStreamInfo& video, const PushAudioInfo& audio);
  // One frame with its time in the video's unit. Frames before the first
  // key frame are skipped. False once writing failed (the file is gone).
  bool write(const MediaFrame& frame);
  // A key frame whose in-line parameter sets differ from those the file's
  // header declares (the camera's picture size or coding changed): its
  // pictures cannot follow in this file. False before the header and for
  // frames that carry no parameter sets.
  bool changesStream(const MediaFrame& frame) const;
  // Writes the index, closes and names the file name; false when any of
  // that failed (the file is gone).
  bool finish(const std::string& name);
  void abandon();

  bool failed() const { return failed_; }
  // The errno of the failure (the file's, else the muxer's; ENODATA: no
  // key frame came), or 0.
  int error() const;
  const std::string& path() const;
  // Seconds of video written so far (last picture's time).
  double seconds() const;
  bool hasAudio() const { return audioIndex_ >= 0; }
  uint64_t framesWritten() const { return written_; }

 private:
  bool start(const MediaFrame& key);
  bool addVideoStream(const std::vector<uint8_t>& extradata);
  bool addAudioStream();
  bool writePacket(int stream, const uint8_t* data, size_t size, int64_t time, bool key);
  bool fail(const char* what, int code);
  void close();
  static int writeCallback(void* opaque, uint8_t* data, int size);
  static int64_t seekCallback(void* opaque, int64_t offset, int whence);

  std::unique_ptr<SavedFile> file_;
  PushStreamInfo video_;
  PushAudioInfo audio_;
  std::vector<uint8_t> audioConfig_;  // AudioSpecificConfig, from the header or an ADTS frame
  AVFormatContext* format_ = nullptr;
  AVIOContext* io_ = nullptr;
  bool headerWritten_ = false;
  bool failed_ = false;
  int error_ = 0;
  int videoIndex_ = -1;
  int audioIndex_ = -1;
  std::vector<uint8_t> headerSets_;  // the parameter sets the header declares, Annex B
  uint32_t baseTime_ = 0;  // the first key frame's time
  int64_t lastDts_[2] = {-1, -1};
  int64_t lastVideoTime_ = 0;
  uint64_t written_ = 0;
  std::string path_;
};
