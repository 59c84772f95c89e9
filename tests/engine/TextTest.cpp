/*
 * Checks text from font name to pixels: which installed face a name resolves to, how wide text is
 * and where it wraps, and whether glyphs reach the screen. The measuring tests need no scene and
 * compare Label, ui::Text and FontManager with one another instead of with fixed sizes. The
 * drawing tests compare a screenshot of the empty scene with one taken after the text was added.
 * The last test checks the screenshot itself, saved as PNG and loaded again.
 */
#include <gtest/gtest.h>

#include <string>

#include "cocos2d.h"
#include "support/SceneHarness.h"
#include "support/TempDir.h"

using namespace cocos2d;
using testsupport::SceneHarness;

namespace {

const char* kArial = "fonts/arial.ttf";

// Pixels that differ between two screenshots of the same size.
int differingPixels(Image& a, Image& b) {
  // A negative count fails the "greater than" check of the caller, so a size mismatch cannot pass
  // as a difference.
  if (a.getDataLen() != b.getDataLen()) return -1;
  int n = 0;
  // Moves one four-byte pixel at a time. Alpha is ignored, and a pixel counts once however many of
  // its channels differ.
  for (ssize_t i = 0; i < a.getDataLen(); i += 4) {
    if (a.getData()[i] != b.getData()[i] || a.getData()[i + 1] != b.getData()[i + 1] ||
        a.getData()[i + 2] != b.getData()[i + 2]) {
      ++n;
    }
  }
  return n;
}

}  // namespace

TEST(FontMapping, ProgramFontNamesMapOntoInstalledFaces) {
  FontManager* fm = FontManager::getInstance();
  EXPECT_NE(fm->resolve("fonts/arial.ttf").path.find("LiberationSans"), std::string::npos);
  // Both names lead to the same font family, so the path alone does not identify the face; the
  // index belongs to it.
  FontManager::Face jp = fm->resolve("fonts/MS-PGothic.ttf");
  FontManager::Face sc = fm->resolve("fonts/TTAiQingXiJ_0.ttf");
  EXPECT_NE(jp.path.find("NotoSansCJK"), std::string::npos);
  EXPECT_NE(sc.path.find("NotoSansCJK"), std::string::npos);
  EXPECT_NE(jp.index, sc.index);  // different faces of the collection
}

TEST(TextMeasure, LabelAndTextAgreeOnSizeAndWrapping) {
  const std::string text = "The camera in the living room detected motion at the front door";
  // Width 0 means no limit, so the text stays on one line; the other widths make it wrap.
  for (float width : {0.0f, 150.0f, 333.0f}) {
    Label* label = Label::createWithSystemFont(text, kArial, 28, Size(width, 0));
    ui::Text* t = ui::Text::create(text, kArial, 28);
    t->setTextAreaSize(Size(width, 0));
    EXPECT_EQ(label->getContentSize(), t->getContentSize()) << width;
    Label* ttf = Label::createWithTTF(text, kArial, 28, Size(width, 0));
    EXPECT_EQ(ttf->getContentSize(), label->getContentSize()) << width;
  }
}

TEST(TextMeasure, TextExactlyAsWideAsTheAreaDoesNotWrap) {
  const std::string text = "Front door";
  float w = Label::createWithSystemFont(text, kArial, 30)->getContentSize().width;
  Label* exact = Label::createWithTTF(text, kArial, 30, Size(w, 0));
  EXPECT_EQ(exact->getStringNumLines(), 1);
  // One unit less no longer fits, so the line breaks at the space. The height is then exactly
  // double, with no extra gap between lines.
  Label* narrower = Label::createWithTTF(text, kArial, 30, Size(w - 1, 0));
  EXPECT_EQ(narrower->getStringNumLines(), 2);
  EXPECT_EQ(narrower->getContentSize().height, 2 * exact->getContentSize().height);
}

TEST(TextMeasure, WrapsAtSpacesBetweenIdeographsAndInsideLongWords) {
  FontManager* fm = FontManager::getInstance();
  EXPECT_EQ(fm->wrap(kArial, 20, "aaa bbb", 1000).size(), 1u);
  // There is room for the first letter of "bbb", but the break goes back to the space, which is
  // dropped.
  auto lines = fm->wrap(kArial, 20, "aaa bbb", fm->measureWidth(kArial, 20, "aaa b"));
  EXPECT_EQ(lines, (std::vector<std::string>{"aaa", "bbb"}));
  // Ideographs need no space to break at: eight of them, in a width measured for four, make two
  // lines of four.
  auto cjk = fm->wrap("fonts/TTAiQingXiJ_0.ttf", 20, "摄像机检测到移动", fm->measureWidth("fonts/TTAiQingXiJ_0.ttf", 20, "摄像机检"));
  EXPECT_EQ(cjk, (std::vector<std::string>{"摄像机检", "测到移动"}));
  auto word = fm->wrap(kArial, 20, "abcdefghijklmnopqrstuvwxyz", 60);
  EXPECT_GT(word.size(), 2u);
  std::string joined;
  for (auto& l : word) joined += l;
  // Cutting inside the word must neither lose a letter nor add a hyphen.
  EXPECT_EQ(joined, "abcdefghijklmnopqrstuvwxyz");
  // Without a width limit just the newlines break the text, and the empty third line counts too.
  EXPECT_EQ(fm->wrap(kArial, 20, "one\ntwo\n\nfour", 0).size(), 4u);
}

TEST(TextMeasure, BrokenUtf8NeitherCrashesNorLoops) {
  // Two bytes of a three-byte sequence, then 0xFF, which UTF-8 never uses, and a lead byte cut off
  // by the end of the string. The narrow area below sends all of this through wrapping as well.
  std::string bad = "ab\xE6\x91";
  bad += "\xFF\xC3";
  Label* label = Label::createWithSystemFont(bad, kArial, 20, Size(10, 0));
  EXPECT_GE(label->getStringNumLines(), 1);
}

// The name also becomes part of the test name, so it must keep to letters, digits and underscores.
struct Script {
  const char* name;
  const char* font;
  const char* text;
  friend void PrintTo(const Script& s, std::ostream* os) { *os << s.name; }
};

class TextRendering : public ::testing::TestWithParam<Script> {};

TEST_P(TextRendering, DrawsGlyphsInTheMappedFont) {
  const Script& s = GetParam();
  SceneHarness h;
  h.run(Scene::create());
  // Taken before the text is added, as the picture to compare with.
  Image blank;
  ASSERT_TRUE(h.screenshot(&blank));
  ui::Text* t = ui::Text::create(s.text, s.font, 40);
  t->setPosition(Vec2(320, 426));
  h.scene()->addChild(t);
  h.step();
  EXPECT_GT(t->getContentSize().width, 40);
  Image shot;
  ASSERT_TRUE(h.screenshot(&shot));
  EXPECT_GT(differingPixels(blank, shot), 200) << s.name;
}

INSTANTIATE_TEST_SUITE_P(Text, TextRendering,
                         ::testing::Values(Script{"English", "fonts/arial.ttf", "Living room"},
                                           Script{"Japanese", "fonts/MS-PGothic.ttf", "カメラ設定"},
                                           Script{"Chinese", "fonts/TTAiQingXiJ_0.ttf", "摄像机设置"}),
                         [](const ::testing::TestParamInfo<Script>& i) { return std::string(i.param.name); });

TEST(Screenshot, SavesTheRunningSceneAsPng) {
  SceneHarness h;
  testsupport::TempDir dir;
  h.runNode(LayerColor::create(Color4B(255, 0, 0, 255), 100, 100));
  ASSERT_TRUE(h.saveScreenshot(dir.file("shot.png")));
  Image back;
  ASSERT_TRUE(back.initWithImageFile(dir.file("shot.png")));
  EXPECT_EQ(back.getWidth(), 640);
  EXPECT_EQ(back.getHeight(), 853);
  // Bottom-left corner red (y up in the scene, y down in the picture).
  const unsigned char* p = back.getData() + (static_cast<size_t>(852) * 640 + 5) * 4;
  // The layer covers scene y 0..99, and row 852 is the last of 853, which is y 0.
  EXPECT_EQ(p[0], 255);
  EXPECT_EQ(p[1], 0);
  const unsigned char* q = back.getData() + (static_cast<size_t>(5) * 640 + 5) * 4;
  // Row 5 is y 853 - 1 - 5 = 847, far above the layer, so no red may show there.
  EXPECT_EQ(q[0], 0);
}
