// Makes ".fm" recordings for tests and the stand-in stores: ffmpeg encodes
// a clip whose every picture carries its number in its luma level (16 + 8 x
// (n mod 28)), and our own recorder (LocalStorage + MediaChunkChain) writes
// it as a camera would. Runs on the calling thread; uses a scratch folder.
#pragma once

#include <cstdint>
#include <string>

struct FmRecordingSpec {
  int seconds = 6;  // at most 59: a recording rolls over at a minute
  int fps = 25;
  int width = 160;
  int height = 120;
  bool audio = false;        // AAC 8000 Hz mono records beside the video
  bool bFrames = false;      // a reorder delay the decoders must drain
  bool inBandHeaders = true; // SPS/PPS before every key frame
  uint32_t firstTimeMs = 1000;
};

class FmRecordingMaker {
 public:
  // The whole file, or "" when ffmpeg or the recorder failed.
  static std::string make(const FmRecordingSpec& spec, const std::string& headerKey,
                          const std::string& mediaKey, const std::string& scratchFolder);
  // The picture number (mod 28) a decoded luma level stands for.
  static int pictureFromLuma(int luma);
  // The stream time of picture n.
  static uint32_t pictureTimeMs(const FmRecordingSpec& spec, int n) {
    return spec.firstTimeMs + static_cast<uint32_t>(n * 1000 / spec.fps);
  }
};
