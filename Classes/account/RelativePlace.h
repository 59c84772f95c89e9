// Gives a widget its place in a RelativeLayout: the alignment, the margin,
// its own name and the name of the widget it is placed against. The
// start-up screens (sign-in, automatic sign-in, the role choice) lay
// themselves out this way. UI thread only.
#pragma once

#include <string>

#include "ui/CocosGUI.h"

using RelativeAlign = cocos2d::ui::RelativeLayoutParameter::RelativeAlign;

inline void placeRelative(cocos2d::ui::Widget* widget, RelativeAlign align, const cocos2d::ui::Margin& margin,
                          const std::string& relativeName = "", const std::string& relativeTo = "") {
  auto* param = cocos2d::ui::RelativeLayoutParameter::create();
  param->setAlign(align);
  param->setMargin(margin);
  if (!relativeName.empty()) param->setRelativeName(relativeName);
  if (!relativeTo.empty()) param->setRelativeToWidgetName(relativeTo);
  widget->setLayoutParameter(param);
}
