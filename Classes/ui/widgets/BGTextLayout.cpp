/*
 * Builds a tinted panel with a text on it, sized in one pass at creation. The three creators
 * differ in the style they pass on, which decides the panel height, the left inset and whether the
 * layout grows with its text. build first assumes a single line and, when that is too wide,
 * measures the wrapped text and enlarges the panel before anything is positioned. Later changes to
 * the public text do not repeat this sizing.
 */
#include "ui/widgets/BGTextLayout.h"

#include "ui/base/LayoutValues.h"

using namespace cocos2d;

namespace {
constexpr float kTextWidthShare = 0.9f;  // of the panel width, before wrapping
constexpr float kPanelPadding = 20.0f;
}  // namespace

BGTextLayout* BGTextLayout::createInset(const Size& size, const Color3B& colour, int opacity, const std::string& text,
                                        int fontSize, int extraHeight) {
  return createStyled(Style::kInset, size, colour, opacity, text, fontSize, extraHeight);
}

BGTextLayout* BGTextLayout::createFlush(const Size& size, const Color3B& colour, int opacity, const std::string& text,
                                        int fontSize, int extraHeight) {
  return createStyled(Style::kFlush, size, colour, opacity, text, fontSize, extraHeight);
}

BGTextLayout* BGTextLayout::createFitted(const Size& size, const Color3B& colour, int opacity, const std::string& text,
                                         int fontSize, int extraHeight) {
  return createStyled(Style::kFitted, size, colour, opacity, text, fontSize, extraHeight);
}

BGTextLayout* BGTextLayout::createStyled(Style style, const Size& size, const Color3B& colour, int opacity,
                                         const std::string& text, int fontSize, int extraHeight) {
  auto* layout = new (std::nothrow) BGTextLayout();
  if (!layout || !layout->init()) {
    delete layout;
    return nullptr;
  }
  // The caller gets an autoreleased object and must add it to a parent or retain it to keep it.
  layout->autorelease();
  layout->build(style, size, colour, opacity, text, fontSize, extraHeight);
  return layout;
}

void BGTextLayout::build(Style style, const Size& size, const Color3B& colour, int opacity, const std::string& str,
                         int fontSize, int extraHeight) {
  setContentSize(size);
  float layoutHeight = size.height;
  Size panelSize(size.width - 2 * marginX, style == Style::kFitted ? size.height : size.height * 0.8f);

  panel = ui::ImageView::create("res/pub_bu_white.png");
  panel->setScale9Enabled(true);
  panel->setColor(colour);
  panel->setOpacity(static_cast<uint8_t>(opacity));

  text = ui::Text::create(str, uiFontName, static_cast<float>(fontSize));
  text->setAnchorPoint(Vec2(0, 0.5f));
  text->setTextColor(whiteColor4);

  const float wrapWidth = panelSize.width * kTextWidthShare;
  // Until now the text has its natural unwrapped size, so this width tells whether one line is
  // enough.
  if (text->getContentSize().width > wrapWidth) {
    // Without this the widget keeps sizing itself to its content and ignores the area set below.
    text->ignoreContentAdaptWithSize(false);
    // A throwaway label that is never added to the scene. Its width is fixed and its height is 0,
    // meaning unlimited, so its content height is that of the wrapped text.
    Label* measure = Label::createWithTTF(str, uiFontName, static_cast<float>(fontSize), Size(wrapWidth, 0),
                                          text->getTextHorizontalAlignment(), text->getTextVerticalAlignment());
    float wrapped = measure ? measure->getContentSize().height : 0;
    text->setTextAreaSize(Size(wrapWidth, extraHeight + wrapped));
    // With extraHeight 10 and a wrapped height of 80 the panel becomes 110 high. An inset or flush
    // layout then becomes 130, while a fitted one keeps size.height.
    panelSize.height = extraHeight + wrapped + kPanelPadding;
    if (style != Style::kFitted) layoutHeight = panelSize.height + kPanelPadding;
    setContentSize(Size(size.width, layoutHeight));
  }
  panel->setContentSize(panelSize);

  // 5% on the left and a wrap width of 90% leave 5% free on the right.
  float textX = style == Style::kInset ? panelSize.width * 0.05f : 4.0f;
  text->setPosition(Vec2(textX, panelSize.height * 0.5f));
  panel->addChild(text);
  panel->setPosition(Vec2(size.width * 0.5f, layoutHeight * 0.5f));
  addChild(panel);
}
