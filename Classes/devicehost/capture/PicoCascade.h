// A pixel-comparison decision-tree cascade (the published pico detector's
// binary form) and its multi-scale scan over a grey picture. The reader
// checks every count against the bytes it was given. Immutable after load;
// any thread may scan.
//
//   0  two int32 the scan does not read
//   8  int32 tree depth d (1..kMaxDepth)
//  12  int32 number of trees n (1..kMaxTrees)
//  16  n trees of 4 x (2^d - 1) node bytes (int8 r1, c1, r2, c2 in 1/256 of
//      the window) + 2^d float leaves + 1 float threshold (little-endian)
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct Detection {
  float row = 0;
  float col = 0;
  float size = 0;
  float score = 0;
};

class PicoCascade {
 public:
  static constexpr int32_t kMaxDepth = 12;
  static constexpr int32_t kMaxTrees = 4096;
  static constexpr size_t kHeaderSize = 16;

  // False (cascade left empty) when the bytes do not hold exactly the trees
  // their header announces.
  bool load(const uint8_t* bytes, size_t n);
  bool load(const std::string& bytes) {
    return load(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  }
  bool empty() const { return trees_ == 0; }
  int depth() const { return depth_; }
  int trees() const { return trees_; }

  // The bytes a cascade of this shape occupies; 0 for a shape out of range.
  static size_t fileSize(int32_t depth, int32_t trees);

  // One window centred at (r, c) of size s: 1 with its score when every
  // tree passes, -1 when a tree rejects it or the window leaves the picture.
  int runCascade(int r, int c, int s, const uint8_t* pixels, int rows, int cols, int rowStride,
                 float* score) const;
  // The multi-scale scan: windows from minSize to maxSize growing by
  // scaleFactor, stepping strideFactor x size; at most maxDetections kept.
  int findObjects(std::vector<Detection>* out, int maxDetections, const uint8_t* pixels, int rows,
                  int cols, int rowStride, float scaleFactor, float strideFactor, int minSize,
                  int maxSize) const;

 private:
  int depth_ = 0;
  int trees_ = 0;
  std::vector<int8_t> nodes_;     // trees x (2^d - 1) x 4
  std::vector<float> leaves_;     // trees x 2^d
  std::vector<float> thresholds_; // trees
};
