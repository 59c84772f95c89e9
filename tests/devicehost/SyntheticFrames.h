// 4:2:0 pictures of the synthetic camera for detector tests: the same
// drawing the device makes, converted as the frame handler converts it.
#pragma once

#include <cstdint>
#include <vector>

#include "SyntheticVideoSource.h"
#include "devicehost/capture/CMyClas.h"

namespace syntheticframes {

// Frame n of the moving pattern; a still scene is frame 0 with the block parked.
inline std::vector<uint8_t> yuv(int w, int h, uint32_t n, bool moving) {
  std::vector<uint8_t> dib = SyntheticVideoSource::drawFrame(w, h, moving ? n : 0, moving);
  std::vector<uint8_t> out(static_cast<size_t>(w) * h * 3 / 2);
  size_t length = out.size();
  CMyClas::convertToYuv420(dib.data(), dib.size(), w, h, out.data(), &length);
  return out;
}

}  // namespace syntheticframes
