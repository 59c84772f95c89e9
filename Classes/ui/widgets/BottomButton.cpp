/*
 * Lays out two buttons from the right edge of a bar leftwards and forwards their clicks to
 * replaceable callbacks. The main button is sized and placed first, because the second one's
 * position is derived from it. Clicks pass through runCallback, which hands the callback the bar
 * itself rather than the button that was pressed.
 */
#include "ui/widgets/BottomButton.h"

#include "ui/base/LayoutValues.h"

using namespace cocos2d;

namespace {
constexpr float kMainButtonWidth = 200.0f;
constexpr float kButtonGap = 20.0f;
constexpr float kRightEdgeShare = 0.95f;

// Adds the caption as a child node instead of the button's own title. It is not positioned here,
// since the button's final size is not known yet.
ui::Text* centreCaption(ui::Button* button, const std::string& caption, const Color3B& colour) {
  auto* text = ui::Text::create(caption, uiFontName, uiFontSize);
  text->setTextColor(Color4B(colour, 255));
  button->addChild(text);
  return text;
}

// Must run after the button has its final size, from which the centre is taken.
void recentre(ui::Button* button, ui::Text* caption) {
  caption->setPosition(Vec2(button->getContentSize().width * 0.5f, button->getContentSize().height * 0.5f));
}
}  // namespace

BottomButton* BottomButton::create(const Size& size, const std::string& secondCaption, const std::string& mainCaption,
                                   const Callback& secondCallback, const Callback& mainCallback) {
  auto* bar = new (std::nothrow) BottomButton();
  if (!bar || !bar->init()) {
    delete bar;
    return nullptr;
  }
  bar->autorelease();
  bar->setMainCallback(mainCallback);
  bar->setSecondCallback(secondCallback);
  bar->build(size, secondCaption, mainCaption);
  return bar;
}

void BottomButton::runCallback(const Callback& callback) {
  // The callback may remove the bar from its screen.
  retain();
  if (callback) callback(this);
  release();
}

void BottomButton::build(const Size& size, const std::string& secondCaption, const std::string& mainCaption) {
  setContentSize(size);
  const float barHeight = size.height;

  auto* main = ui::Button::create(buttonImage);
  main->setScale9Enabled(true);
  main->setName("right");
  ui::Text* mainText = centreCaption(main, mainCaption, Color3B(255, 255, 255));
  if (!mainCaption.empty()) main->setContentSize(Size(kMainButtonWidth, barHeight));
  recentre(main, mainText);
  // In a bar 1000 wide, a main button of 200 has its right edge at 950 and its centre at 850.
  main->setPosition(Vec2(size.width * kRightEdgeShare - main->getContentSize().width * 0.5f, barHeight * 0.5f));
  // The member is read at click time, so a callback set after creation takes effect.
  main->addClickEventListener([this](Ref*) { runCallback(mainCallback); });

  auto* second = ui::Button::create();
  second->setScale9Enabled(true);
  ui::Text* secondText = centreCaption(second, secondCaption, whiteColor3);
  if (!secondCaption.empty())
    second->setContentSize(Size(secondText->getContentSize().width + buttonPaddingX, barHeight));
  recentre(second, secondText);
  const float secondHalf = second->getContentSize().width * 0.5f;
  if (!mainCaption.empty()) {
    // Continuing that example, a second button 100 wide is centred at 850 - 100 - 20 - 50 = 680.
    second->setPosition(Vec2(main->getPositionX() - main->getContentSize().width * 0.5f - kButtonGap - secondHalf,
                             main->getPositionY()));
  } else {
    // Without a main caption the second button takes the place at the right edge.
    second->setPosition(Vec2(size.width * kRightEdgeShare - secondHalf, barHeight * 0.5f));
  }
  second->addClickEventListener([this](Ref*) { runCallback(secondCallback); });

  addChild(main);
  addChild(second);
}
