/*
 * Shows a static page with the logo, a credit line, and the version and build. createWithSize must
 * be used to get a filled screen, since init builds nothing. Positions are worked out from the top
 * down, each text depending on the one above it, and the back button leads to the main screen.
 */
#include "app/About.h"

#include "core/base/AppValues.h"
#include "core/base/GlobalValues.h"
#include "ui/base/LayoutValues.h"
#include "ui/frame/GlobalMethod.h"
#include "ui/texts/LanguageManager.h"
#include "ui/widgets/TopBar.h"

namespace {

constexpr int kTextAbout = 107;
constexpr int kTextCredit = 108;
constexpr int kTextVersion = 109;
constexpr int kTextBuild = 110;
constexpr float kCreditGap = 20;  // below the logo
constexpr float kLineStep = 60;   // between the credit, version and build lines

}  // namespace

About* About::createWithSize(const cocos2d::Size& size) {
  About* screen = About::create();
  if (!screen) return nullptr;
  // Set before buildLayout, which derives every position from it.
  screen->viewSize = size;
  screen->buildLayout();
  return screen;
}

bool About::init() { return BaseLayout::init(); }

void About::onEnter() { BaseLayout::onEnter(); }

void About::onExit() { BaseLayout::onExit(); }

void About::buildLayout() {
  const float w = viewSize.width;
  const float h = viewSize.height;
  setContentSize(viewSize);

  topBar = TopBar::createWithTitle(getLangString(kTextAbout));
  // Y grows upwards from the bottom edge, so the bar and status bar heights are taken off the top.
  topBar->setPosition(cocos2d::Vec2(0, h - topBarHeight - statusBarHeight));
  addChild(topBar);

  auto* back = cocos2d::ui::Button::create("pub_back.png");
  back->setName("back");
  back->addClickEventListener([this](cocos2d::Ref* sender) { onBack(sender); });
  topBar->setLeftButton(back, 0, 0);

  auto* logo = cocos2d::ui::ImageView::create("logoLong-iphone.png");
  logo->setName("logo");
  logo->setPosition(cocos2d::Vec2(w * 0.5f, h * 0.75f));
  addChild(logo);

  const float fontSize = uiFontSize + 2;
  auto* credit = cocos2d::ui::Text::create(getLangString(kTextCredit), uiFontName, fontSize);
  credit->setName("credit");
  credit->setTextColor(whiteColor4);
  // With a height of 1000 and a logo 100 high, the logo is centred at 750 and the credit at 750 -
  // 100 - 20 = 630.
  float creditY = h * 0.75f - logo->getContentSize().height - kCreditGap;
  credit->setPosition(cocos2d::Vec2(w * 0.5f, creditY));
  addChild(credit);

  // The version and build lines start where the credit line starts.
  const float left = w * 0.5f - credit->getContentSize().width * 0.5f;
  const std::pair<const char*, std::string> lines[] = {
      {"version", getLangString(kTextVersion) + " " + appVersion},
      {"build", getLangString(kTextBuild) + " " + appBuild},
  };
  for (int i = 0; i < 2; ++i) {
    auto* line = cocos2d::ui::Text::create(lines[i].second, uiFontName, fontSize);
    line->setName(lines[i].first);
    line->setColor(whiteColor3);
    // Makes x the line's left edge instead of its centre; without it the lines wouldn't align with
    // the credit.
    line->setAnchorPoint(cocos2d::Vec2(0, 0.5f));
    // Continuing that example, version lands at 570 and build at 510.
    line->setPosition(cocos2d::Vec2(left, creditY - kLineStep * (i + 1)));
    addChild(line);
  }
}

void About::onBack(cocos2d::Ref* sender) { GlobalMethod::getInstance()->showMain(); }
