#include "core/base/BitrateChoices.h"

#include <climits>
#include <cstdlib>

#include "core/base/TextOps.h"

namespace {

// An optional sign and the leading decimal digits, as atoi reads them but
// held to the int range.
int leadingInt(const std::string& text) {
  long v = strtol(text.c_str(), nullptr, 10);
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return static_cast<int>(v);
}

int bitrateRow(const std::string& videoSize) {
  std::vector<std::string> pieces = splitString(videoSize, ":");
  if (pieces.size() < 2) return -1;
  int w = leadingInt(pieces[0]);
  int h = leadingInt(pieces[1]);
  int s = w < h ? w : h;
  if (s <= 480) return 0;
  if (s <= 719) return 1;
  return 2;
}

// Each row is the previous one shifted by one step up the same ladder.
const int kBitrateLadder[] = {64, 128, 256, 384, 512, 768, 1024, 1536, 2048};
const int kBitrateChoices = 7;

}  // namespace

std::vector<std::string> getBitrateNames(const std::string& videoSize) {
  std::vector<std::string> names;
  for (int v : getBitrateValues(videoSize)) names.push_back(std::to_string(v) + "k");
  return names;
}

std::vector<int> getBitrateValues(const std::string& videoSize) {
  int row = bitrateRow(videoSize);
  if (row < 0) return {};
  return std::vector<int>(kBitrateLadder + row, kBitrateLadder + row + kBitrateChoices);
}
