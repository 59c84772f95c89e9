// The reversed slider of a device value range, as scene rows and trigger
// condition panels show it: the slider's left end stands for the maximum,
// its right end for the minimum, and the text shows the value's place in
// the range in percent. A range whose ends are equal has no places: its
// slider is switched off and the text shows the value itself. Plain
// maths and one widget builder; UI thread for the widget.
#pragma once

#include <functional>
#include <string>

#include "cocos2d.h"

class RangeSlider {
 public:
  struct Range {
    float min = 0;
    float max = 0;
    bool isInt = false;
    bool usable() const { return max != min; }
  };

  // The value's place in percent (clamped into the range, halves rounded
  // away from zero; 50 where a whole 50 would show 51).
  static int percentOf(const Range& range, float value);
  // The value at a slider position (0 = maximum, 100 = minimum).
  static float valueAt(const Range& range, int sliderPercent);
  // The value sent for a slider position: rounded for whole-number ranges.
  static float storedValueAt(const Range& range, int sliderPercent);
  // The text shown for a slider position: "50%" for whole-number ranges,
  // "21.500000(50%)" otherwise.
  static std::string textAt(const Range& range, int sliderPercent);
  // The text of a range without places: the value itself.
  static std::string fixedText(float value);

  // The slider at (x, y), standing at the value; released and cancelled
  // drags call back with the position then (cancelled: the value shown
  // before the drag comes back), moves only rewrite the text.
  static cocos2d::ui::Slider* create(const Range& range, float value, cocos2d::ui::Text* text,
                                     std::function<void(int sliderPercent)> released);
};
