/*
 * Converts between a value, its percent in the range and the slider's position, and builds a
 * slider that does so while it is dragged. The percent counts up from min while the slider counts
 * down from max, so the two add up to 100. create places the slider with percentOf; from then on
 * its listener reads positions through textAt and hands them to the callback, which can turn them
 * into a value with storedValueAt.
 */
#include "security/RangeSlider.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

namespace {

constexpr const char* kBar = "zwave_device/zwave_device_dimmer_line.png";
constexpr const char* kBall = "zwave_device/zwave_device_dimmer_line_bt.png";

int roundAway(float v) { return static_cast<int>(std::lround(v)); }

// The shown percent of a slider position, with the value it stands for.
int shownPercent(const RangeSlider::Range& range, int sliderPercent) {
  int q = 100 - sliderPercent;
  // With 0..99, position 49 is place 51 and value 50.49, which is stored as 50, so the text says
  // 50% as well.
  if (range.isInt && q == 51 && roundAway(RangeSlider::valueAt(range, sliderPercent)) == 50) return 50;
  return q;
}

}  // namespace

int RangeSlider::percentOf(const Range& range, float value) {
  // Equal ends would divide by zero below.
  if (!range.usable()) return 0;
  // The ends may come reversed, and std::clamp needs the lower bound first. The formula itself
  // works either way: with min 100 and max 0, value 25 gives (25 - 100) * 100 / (0 - 100) = 75.
  float lo = std::min(range.min, range.max);
  float hi = std::max(range.min, range.max);
  float v = std::clamp(value, lo, hi);
  float exact = (v - range.min) * 100.0f / (range.max - range.min);
  int p = std::clamp(roundAway(exact), 0, 100);
  // With 0..99, value 50 gives 50.5, rounded to 51, and is brought back to 50.
  if (p == 51 && static_cast<int>(v) == 50) p = 50;
  return p;
}

float RangeSlider::valueAt(const Range& range, int sliderPercent) {
  int q = 100 - std::clamp(sliderPercent, 0, 100);
  // With 0..99, position 0 gives 99 and position 100 gives 0.
  return (range.max - range.min) * static_cast<float>(q) / 100.0f + range.min;
}

float RangeSlider::storedValueAt(const Range& range, int sliderPercent) {
  float c = valueAt(range, sliderPercent);
  return range.isInt ? static_cast<float>(roundAway(c)) : c;
}

std::string RangeSlider::textAt(const Range& range, int sliderPercent) {
  int q = shownPercent(range, sliderPercent);
  if (range.isInt) return std::to_string(q) + "%";
  char buffer[64];
  snprintf(buffer, sizeof buffer, "%f(%d%%)", valueAt(range, sliderPercent), q);
  return buffer;
}

std::string RangeSlider::fixedText(float value) {
  char buffer[32];
  snprintf(buffer, sizeof buffer, "%g", value);
  return buffer;
}

cocos2d::ui::Slider* RangeSlider::create(const Range& range, float value, cocos2d::ui::Text* text,
                                         std::function<void(int)> released) {
  auto* slider = cocos2d::ui::Slider::create();
  slider->loadBarTexture(kBar);
  slider->loadSlidBallTextures(kBall, "", "");
  slider->setMaxPercent(100);
  slider->setName("slider");
  if (!range.usable()) {
    // Equal ends leave nothing to choose: the value stands as it is.
    slider->setEnabled(false);
    slider->setTouchEnabled(false);
    text->setString(fixedText(value));
    return slider;
  }
  int p = percentOf(range, value);
  // In a range 0..100 the value 25 has p = 25 and puts the slider at 75.
  slider->setPercent(100 - p);
  text->setString(std::to_string(p) + "%");
  // What was last stored: a cancelled drag goes back to it.
  struct Stored {
    std::string text;
    int sliderPercent;
  };
  // Shared, because the listener outlives this call and rewrites the record at each release.
  auto stored = std::make_shared<Stored>(Stored{text->getString(), slider->getPercent()});
  // text is held as a plain pointer, so it must live as long as the slider; putting both in the
  // same row does that.
  slider->addEventListener([range, text, stored, released](cocos2d::Ref* sender, cocos2d::ui::Slider::EventType type) {
    auto* s = static_cast<cocos2d::ui::Slider*>(sender);
    switch (type) {
      case cocos2d::ui::Slider::EventType::ON_PERCENTAGE_CHANGED:
        text->setString(textAt(range, s->getPercent()));
        break;
      case cocos2d::ui::Slider::EventType::ON_SLIDEBALL_UP:
        text->setString(textAt(range, s->getPercent()));
        *stored = Stored{text->getString(), s->getPercent()};
        // Called after the record is updated, so a later cancelled drag returns to this position.
        if (released) released(s->getPercent());
        break;
      case cocos2d::ui::Slider::EventType::ON_SLIDEBALL_CANCEL:
        // Nothing was stored: show what is.
        text->setString(stored->text);
        s->setPercent(stored->sliderPercent);
        break;
      default:
        break;
    }
  });
  return slider;
}
