// Maps the program's font names onto installed faces, measures and wraps
// text with one rule for every text node, and renders lines of text.
// Thread-safe (one mutex over the open faces); used from the UI thread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "base/ccTypes.h"

namespace cocos2d {

class FontManager {
 public:
  struct Face {
    std::string path;
    int index = 0;
  };

  static FontManager* getInstance();

  // "fonts/arial.ttf" -> Liberation Sans, "fonts/MS-PGothic.ttf" -> Noto
  // Sans CJK JP, "fonts/TTAiQingXiJ_0.ttf" -> Noto Sans CJK SC; another
  // name is a font file found through FileUtils, else Liberation Sans.
  Face resolve(const std::string& fontName);

  float lineHeight(const std::string& fontName, float size);
  float measureWidth(const std::string& fontName, float size, const std::string& utf8);
  // Lines of the text: '\n' always breaks; with maxWidth > 0 a line breaks
  // at the last space (or between CJK characters) that keeps it within
  // maxWidth, and a word wider than maxWidth breaks between characters.
  std::vector<std::string> wrap(const std::string& fontName, float size, const std::string& utf8,
                                float maxWidth);
  // White glyphs (coverage in alpha) of the lines on a width x height canvas.
  bool render(const std::string& fontName, float size, const std::vector<std::string>& lines, int width,
              int height, TextHAlignment hAlign, TextVAlignment vAlign, std::vector<uint8_t>* rgba);

  ~FontManager();

 private:
  FontManager();
  struct Opened;
  // The face that draws the whole text: the mapped one, or a CJK face when
  // the mapped one lacks some of its characters. Lock held.
  Opened* faceFor(const std::string& fontName, float size, const std::string& utf8);
  Opened* open(const Face& face, int pixelSize);
  Face family(const std::string& family);
  Face resolveLocked(const std::string& fontName);
  float widthLocked(Opened* f, const std::string& utf8);

  // Measured widths kept per face (a few screens' worth of captions and
  // their prefixes).
  static constexpr size_t kWidthsKept = 4096;

  std::mutex mutex_;
  bool ttfReady_ = false;
  std::map<std::string, Face> families_;
  std::map<std::tuple<std::string, int, int>, std::unique_ptr<Opened>> open_;
};

}  // namespace cocos2d
