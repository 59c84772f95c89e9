/*
 * Builds a switch from two tinted tracks and a knob laid over them, all children of one button.
 * The state lives in a single flag, and one layout step derives both the knob's place and the
 * visible track from it. Changing that flag directly moves nothing until the layout step runs
 * again.
 */
#include "ui/widgets/ToggleSwitch.h"

#include "ui/base/LayoutValues.h"

using namespace cocos2d;

namespace {
const Size kSwitchSize(90, 44);
const Color3B kOnColour(47, 143, 221);
}  // namespace

ToggleSwitch* ToggleSwitch::create() {
  auto* s = new (std::nothrow) ToggleSwitch();
  if (s && s->init()) {
    s->autorelease();
    return s;
  }
  delete s;
  return nullptr;
}

bool ToggleSwitch::init() {
  if (!ui::Button::init()) return false;
  setScale9Enabled(true);
  setContentSize(kSwitchSize);
  auto track = [this](const Color3B& colour) {
    auto* image = ui::ImageView::create("res/pub_bu_white.png");
    image->setScale9Enabled(true);
    // The track is shorter than the switch by half its height: 90 - 22 = 68 wide.
    image->setContentSize(Size(kSwitchSize.width - kSwitchSize.height * 0.5f, kSwitchSize.height * 0.6f));
    image->setColor(colour);
    image->setPositionY(kSwitchSize.height * 0.5f);
    addChild(image);
    return image;
  };
  onImage = track(kOnColour);
  offImage = track(textGrey);
  knob = ui::ImageView::create("slider-ball-icon.png");
  knob->setContentSize(Size(kSwitchSize.height, kSwitchSize.height));
  knob->setPositionY(kSwitchSize.height * 0.5f);
  addChild(knob);
  // The tracks sit between the knob's two rest points.
  onImage->setAnchorPoint(Vec2(0, 0.5f));
  offImage->setAnchorPoint(Vec2(1, 0.5f));
  layoutKnob();
  return true;
}

void ToggleSwitch::setOn(bool value) {
  on = value;
  layoutKnob();
}

void ToggleSwitch::layoutKnob() {
  // Before init has built the images, a call only leaves the flag set.
  if (!knob || !onImage || !offImage) return;
  const float width = getContentSize().width;
  const float halfKnob = knob->getContentSize().width * 0.5f;
  // With a knob 44 wide, the on track spans 22 to 90 and the off track 0 to 68; the knob's centre
  // rests at 22 or 68.
  onImage->setPositionX(halfKnob);
  offImage->setPositionX(width - halfKnob);
  onImage->setVisible(on);
  offImage->setVisible(!on);
  knob->setPositionX(on ? halfKnob : width - halfKnob);
}
