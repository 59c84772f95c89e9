// Screenshot checks shared by the widget tests: saves the running scene under
// artifacts/screens/ for a person to read and checks that every visible text
// of a widget drew real glyphs: pixels appear where it stands, and they
// differ from what the font's missing-glyph boxes would draw.
#pragma once

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cocos2d.h"
#include "support/SceneHarness.h"
#include "ui/texts/LanguageManager.h"

namespace uitest {

using namespace cocos2d;

inline const char* languageTag(int language) {
  switch (language) {
    case LanguageManager::kJapanese: return "ja";
    case LanguageManager::kChinese: return "zh";
    default: return "en";
  }
}

// Same number of characters, none of which any of our fonts draws.
inline std::string boxesFor(const std::string& utf8) {
  std::string out;
  for (unsigned char c : utf8)
    if ((c & 0xC0) != 0x80) out += "\xF4\x8F\xBF\xBD";  // U+10FFFD
  return out;
}

// A change of this much (summed over R, G and B) can be seen.
constexpr int kVisible = 60;

class Shot {
 public:
  explicit Shot(testsupport::SceneHarness& h) : image_(new Image()) { ok_ = h.screenshot(image_); }
  ~Shot() { image_->release(); }
  bool ok() const { return ok_; }
  // Pixels that differ visibly from the other shot inside a rectangle of the
  // design (the harness draws the design 1:1, y up).
  int differingPixels(const Shot& other, const Rect& r) const {
    const int w = image_->getWidth(), h = image_->getHeight();
    int count = 0;
    for (int y = std::max(0, (int)r.getMinY()); y < std::min(h, (int)r.getMaxY() + 1); ++y) {
      for (int x = std::max(0, (int)r.getMinX()); x < std::min(w, (int)r.getMaxX() + 1); ++x) {
        size_t i = (static_cast<size_t>(h - 1 - y) * w + x) * 4;
        const unsigned char* a = image_->getData() + i;
        const unsigned char* b = other.image_->getData() + i;
        if (std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) > kVisible) ++count;
      }
    }
    return count;
  }

 private:
  Image* image_;
  bool ok_ = false;
};

inline cocos2d::Rect worldRect(const Node* node) {
  Vec2 a = node->convertToWorldSpace(Vec2::ZERO);
  Vec2 b = node->convertToWorldSpace(Vec2(node->getContentSize().width, node->getContentSize().height));
  return Rect(std::min(a.x, b.x), std::min(a.y, b.y), std::fabs(b.x - a.x), std::fabs(b.y - a.y));
}

inline void collectTextNodes(Node* node, std::vector<ui::Text*>& out) {
  if (!node->isVisible()) return;
  if (auto* t = dynamic_cast<ui::Text*>(node); t && !t->getString().empty()) out.push_back(t);
  for (Node* child : node->getChildren()) collectTextNodes(child, out);
}

// Saves the running scene as <language>-<widget>.png and checks each visible
// text below root.
inline void saveAndCheckTexts(testsupport::SceneHarness& harness, int language, const std::string& widget,
                              cocos2d::Node* root) {
  harness.step();
  mkdir("artifacts", 0755);
  mkdir("artifacts/screens", 0755);
  std::string path = std::string("artifacts/screens/") + languageTag(language) + "-" + widget + ".png";
  EXPECT_TRUE(harness.saveScreenshot(path)) << path;
  std::vector<ui::Text*> texts;
  collectTextNodes(root, texts);
  EXPECT_FALSE(texts.empty()) << widget;
  Shot shown(harness);
  ASSERT_TRUE(shown.ok());
  for (ui::Text* t : texts) {
    SCOPED_TRACE(widget + ": " + t->getString());
    Rect area = worldRect(t);
    t->setVisible(false);
    Shot without(harness);
    t->setVisible(true);
    EXPECT_GT(shown.differingPixels(without, area), 10) << "no glyph pixels";

    std::string real = t->getString();
    t->setString(boxesFor(real));
    Shot boxes(harness);
    t->setString(real);
    EXPECT_GT(shown.differingPixels(boxes, area), 10) << "drawn as missing-glyph boxes";
  }
}

}  // namespace uitest
