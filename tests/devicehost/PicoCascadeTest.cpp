// The face cascade reader and scan, on small cascades built here from the
// file layout, and the system cascade used when no trained file exists.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "devicehost/capture/FaceDetector.h"
#include "devicehost/capture/PicoCascade.h"
#include "support/TempDir.h"

namespace {

struct Node {
  int8_t r1, c1, r2, c2;
};

// A cascade file: the header, then per tree its nodes, leaves and threshold.
std::string cascadeFile(int depth, const std::vector<std::vector<Node>>& nodes,
                        const std::vector<std::vector<float>>& leaves, const std::vector<float>& thresholds) {
  std::string out(8, '\0');
  int32_t header[2] = {depth, static_cast<int32_t>(nodes.size())};
  out.append(reinterpret_cast<char*>(header), sizeof header);
  for (size_t t = 0; t < nodes.size(); ++t) {
    for (const Node& n : nodes[t]) out.append(reinterpret_cast<const char*>(&n), 4);
    out.append(reinterpret_cast<const char*>(leaves[t].data()), leaves[t].size() * 4);
    out.append(reinterpret_cast<const char*>(&thresholds[t]), 4);
  }
  return out;
}

// Passes a window whose pixel at +64/256 of its width is brighter than the
// one at -64/256: "right <= left" is false there, node 2, leaf 0 (+1); any
// other window takes leaf 1 (-1) and fails the 0 threshold.
std::string brightRightCascade() {
  return cascadeFile(1, {{{0, 64, 0, -64}}}, {{1.0f, -1.0f}}, {0.0f});
}

// 64 x 64: left half dark, right half bright.
std::vector<uint8_t> edgePicture() {
  std::vector<uint8_t> p(64 * 64);
  for (int r = 0; r < 64; ++r) {
    for (int c = 0; c < 64; ++c) p[r * 64 + c] = c < 32 ? 20 : 200;
  }
  return p;
}

TEST(PicoCascade, ReaderTakesOnlyFilesOfTheAnnouncedSize) {
  std::string good = brightRightCascade();
  PicoCascade cascade;
  EXPECT_TRUE(cascade.load(good));
  EXPECT_EQ(cascade.depth(), 1);
  EXPECT_EQ(cascade.trees(), 1);
  auto withHeader = [&](int32_t depth, int32_t trees) {
    std::string s = good;
    std::memcpy(&s[8], &depth, 4);
    std::memcpy(&s[12], &trees, 4);
    return s;
  };
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"header only", good.substr(0, 16)},
      {"one byte short", good.substr(0, good.size() - 1)},
      {"one byte long", good + "x"},
      {"more trees than bytes", withHeader(1, 1000)},
      {"negative trees", withHeader(1, -1)},
      {"depth 0", withHeader(0, 1)},
      {"huge depth", withHeader(31, 1)},
      {"huge tree count", withHeader(1, 0x7FFFFFFF)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PicoCascade bad;
    EXPECT_FALSE(bad.load(c.bytes));
    EXPECT_TRUE(bad.empty());
  }
}

TEST(PicoCascade, WindowPassesOnlyWherePixelsCompareAsTheTreesAsk) {
  PicoCascade cascade;
  ASSERT_TRUE(cascade.load(brightRightCascade()));
  std::vector<uint8_t> p = edgePicture();
  float score = 0;
  EXPECT_EQ(cascade.runCascade(32, 32, 32, p.data(), 64, 64, 64, &score), 1);  // across the edge
  EXPECT_FLOAT_EQ(score, 1.0f);
  EXPECT_EQ(cascade.runCascade(32, 12, 16, p.data(), 64, 64, 64, &score), -1);  // all dark
  EXPECT_EQ(cascade.runCascade(32, 52, 16, p.data(), 64, 64, 64, &score), -1);  // all bright
  // Windows that leave the picture are refused before any pixel is read.
  EXPECT_EQ(cascade.runCascade(2, 32, 16, p.data(), 64, 64, 64, &score), -1);
  EXPECT_EQ(cascade.runCascade(32, 60, 16, p.data(), 64, 64, 64, &score), -1);
}

TEST(PicoCascade, DeeperTreesAndLaterThresholdsReject) {
  // Depth 2, three trees: the third tree's threshold is above anything.
  std::vector<Node> tree = {{0, 64, 0, -64}, {0, 0, 0, 0}, {0, 0, 0, 0}};
  std::string passing = cascadeFile(2, {tree, tree}, {{1, 1, 1, 1}, {1, 1, 1, 1}}, {0.0f, 0.5f});
  std::string failing = cascadeFile(2, {tree, tree, tree}, {{1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}},
                                    {0.0f, 0.5f, 10.0f});
  std::vector<uint8_t> p = edgePicture();
  PicoCascade a, b;
  ASSERT_TRUE(a.load(passing));
  ASSERT_TRUE(b.load(failing));
  float score = 0;
  EXPECT_EQ(a.runCascade(32, 32, 32, p.data(), 64, 64, 64, &score), 1);
  EXPECT_FLOAT_EQ(score, 2.0f - 0.5f);  // the sum less the last threshold
  EXPECT_EQ(b.runCascade(32, 32, 32, p.data(), 64, 64, 64, &score), -1);
}

TEST(PicoCascade, ScanFindsTheEdgeAndStopsAtTheCap) {
  PicoCascade cascade;
  ASSERT_TRUE(cascade.load(brightRightCascade()));
  std::vector<uint8_t> p = edgePicture();
  std::vector<Detection> found;
  int n = cascade.findObjects(&found, 100, p.data(), 64, 64, 64, 1.1f, 0.1f, 16, 64);
  ASSERT_GT(n, 0);
  for (const Detection& d : found) {
    EXPECT_LT(d.col - d.size / 4, 32.0f);  // every hit straddles the edge
    EXPECT_GT(d.col + d.size / 4, 31.0f);
  }
  EXPECT_EQ(cascade.findObjects(&found, 3, p.data(), 64, 64, 64, 1.1f, 0.1f, 16, 64), 3);
  std::vector<uint8_t> flat(64 * 64, 90);
  EXPECT_EQ(cascade.findObjects(&found, 100, flat.data(), 64, 64, 64, 1.1f, 0.1f, 16, 64), 0);
}

TEST(FaceDetector, SystemCascadeFindsTheFaceInAPhotograph) {
  FaceDetector detector;
  ASSERT_TRUE(detector.loadOpenCv(FaceDetector::kSystemCascade));
  EXPECT_FALSE(detector.usesPico());
  // A photograph shipped with the system's image-processing data set.
  const std::string photo = "/usr/lib/python3/dist-packages/skimage/data/astronaut.png";
  testsupport::TempDir dir;
  ASSERT_EQ(testsupport::runCommand("ffmpeg -nostdin -v error -i '" + photo +
                                    "' -f rawvideo -pix_fmt gray '" + dir.file("face.gray") + "'"), 0)
      << "missing " << photo;
  std::string grey = testsupport::readFile(dir.file("face.gray"));
  ASSERT_EQ(grey.size(), 512u * 512u);
  EXPECT_GE(detector.detect(reinterpret_cast<const uint8_t*>(grey.data()), 512, 512, 512), 1);
  // Colour bars hold no face.
  std::vector<uint8_t> bars(512 * 512);
  for (size_t i = 0; i < bars.size(); ++i) bars[i] = static_cast<uint8_t>((i % 512) / 64 * 30);
  EXPECT_EQ(detector.detect(bars.data(), 512, 512, 512), 0);
}

TEST(FaceDetector, TrainedFileIsPreferredAndABrokenOneFallsBack) {
  FaceDetector trained;
  EXPECT_TRUE(trained.loadPico(brightRightCascade()));
  EXPECT_TRUE(trained.usesPico());
  FaceDetector broken;
  EXPECT_FALSE(broken.loadPico(brightRightCascade().substr(1)));
  EXPECT_FALSE(broken.usesPico());
  // No trained file in the resources: the system cascade.
  FaceDetector fallback;
  ASSERT_TRUE(fallback.loadDefault());
  EXPECT_FALSE(fallback.usesPico());
}

}  // namespace
