/*
 * Reads a decision-tree cascade from bytes into three flat arrays and slides it over a grey
 * picture at growing window sizes. Loading accepts a byte count only if it matches the size
 * computed from the header, so the parsing loop needs no further bounds checks. The scan calls the
 * single-window test at each position and size, and overlapping hits are reported separately, not
 * merged.
 */
#include "devicehost/capture/PicoCascade.h"

#include <algorithm>
#include <cstring>

namespace {

int32_t readInt32(const uint8_t* p) {
  uint32_t v = static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
               (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
  return static_cast<int32_t>(v);
}

float readFloat(const uint8_t* p) {
  uint32_t v = static_cast<uint32_t>(readInt32(p));
  float f;
  std::memcpy(&f, &v, sizeof f);
  return f;
}

}  // namespace

size_t PicoCascade::fileSize(int32_t depth, int32_t trees) {
  if (depth < 1 || depth > kMaxDepth || trees < 1 || trees > kMaxTrees) return 0;
  const size_t leaves = size_t{1} << depth;
  // Depth 6 gives 64 leaves: 4 x 63 node bytes + 4 x 64 leaf bytes + 4 for the threshold = 512
  // bytes a tree.
  const size_t perTree = 4 * (leaves - 1) + 4 * leaves + 4;
  return kHeaderSize + static_cast<size_t>(trees) * perTree;
}

bool PicoCascade::load(const uint8_t* bytes, size_t n) {
  *this = PicoCascade();
  if (!bytes || n < kHeaderSize) return false;
  const int32_t depth = readInt32(bytes + 8);
  const int32_t trees = readInt32(bytes + 12);
  const size_t expected = fileSize(depth, trees);
  if (expected == 0 || expected != n) return false;
  const size_t leaves = size_t{1} << depth;
  const uint8_t* p = bytes + kHeaderSize;
  std::vector<int8_t> nodes;
  std::vector<float> leafValues;
  std::vector<float> thresholds;
  nodes.reserve(static_cast<size_t>(trees) * 4 * (leaves - 1));
  for (int32_t t = 0; t < trees; ++t) {
    for (size_t i = 0; i < 4 * (leaves - 1); ++i) nodes.push_back(static_cast<int8_t>(*p++));
    for (size_t i = 0; i < leaves; ++i, p += 4) leafValues.push_back(readFloat(p));
    thresholds.push_back(readFloat(p));
    p += 4;
  }
  depth_ = depth;
  trees_ = trees;
  nodes_ = std::move(nodes);
  leaves_ = std::move(leafValues);
  thresholds_ = std::move(thresholds);
  return true;
}

int PicoCascade::runCascade(int r, int c, int s, const uint8_t* pixels, int rows, int cols,
                            int rowStride, float* score) const {
  if (empty() || !pixels) return -1;
  // The window must lie inside the picture.
  if ((256 * r + 128 * s) / 256 >= rows || (256 * r - 128 * s) / 256 < 0) return -1;
  if ((256 * c + 128 * s) / 256 >= cols || (256 * c - 128 * s) / 256 < 0) return -1;
  const int leaves = 1 << depth_;
  float sum = 0.0f;
  for (int t = 0; t < trees_; ++t) {
    const int8_t* tree = &nodes_[static_cast<size_t>(t) * 4 * (leaves - 1)];
    // Nodes are numbered from 1, and node k has children 2k and 2k + 1. After depth_ steps the
    // number lies in leaves..2 x leaves - 1, so subtracting leaves gives the leaf index: at depth
    // 2, the path 1, 3, 6 ends at leaf 2.
    int node = 1;
    for (int level = 0; level < depth_; ++level) {
      const int8_t* n = tree + 4 * (node - 1);
      // Node offsets are within +-128/256 of the window, so the sampled
      // pixels stay inside the bounds checked above.
      int r1 = (256 * r + n[0] * s) / 256, c1 = (256 * c + n[1] * s) / 256;
      int r2 = (256 * r + n[2] * s) / 256, c2 = (256 * c + n[3] * s) / 256;
      r1 = std::clamp(r1, 0, rows - 1);
      r2 = std::clamp(r2, 0, rows - 1);
      c1 = std::clamp(c1, 0, cols - 1);
      c2 = std::clamp(c2, 0, cols - 1);
      bool le = pixels[r1 * rowStride + c1] <= pixels[r2 * rowStride + c2];
      node = 2 * node + (le ? 1 : 0);
    }
    sum += leaves_[static_cast<size_t>(t) * leaves + (node - leaves)];
    // The sum runs across trees and is checked after each one, so a rejected window skips the
    // remaining trees. A sum equal to the threshold also rejects.
    if (sum <= thresholds_[t]) return -1;
  }
  if (score) *score = sum - thresholds_[trees_ - 1];
  return 1;
}

int PicoCascade::findObjects(std::vector<Detection>* out, int maxDetections, const uint8_t* pixels,
                             int rows, int cols, int rowStride, float scaleFactor, float strideFactor,
                             int minSize, int maxSize) const {
  if (out) out->clear();
  // A scaleFactor of 1 or less would keep the size from growing, and the scan might never end.
  if (empty() || !pixels || maxDetections <= 0 || scaleFactor <= 1.0f || minSize <= 0) return 0;
  int found = 0;
  for (float s = static_cast<float>(minSize); s <= static_cast<float>(maxSize); s *= scaleFactor) {
    const int size = static_cast<int>(s);
    // At least one pixel, or the loops below would not advance: 0.1 x 5 truncates to 0.
    const int step = std::max(static_cast<int>(strideFactor * s), 1);
    for (int r = size / 2 + 1; r <= rows - size / 2 - 1; r += step) {
      for (int c = size / 2 + 1; c <= cols - size / 2 - 1; c += step) {
        float score = 0;
        // Sizes run from small to large, so a full list leaves out later, larger windows whatever
        // their score.
        if (found >= maxDetections) return found;
        if (runCascade(r, c, size, pixels, rows, cols, rowStride, &score) != 1) continue;
        // Reports the unrounded size: a window of 26.4 is tested as 26.
        if (out) out->push_back({static_cast<float>(r), static_cast<float>(c), s, score});
        ++found;
      }
    }
  }
  return found;
}
