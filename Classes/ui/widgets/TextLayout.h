// A hint text of the given size: wraps at its width, vertically centred at
// its left edge. UI thread only.
#pragma once

#include <string>

#include "cocos2d.h"

cocos2d::ui::Layout* createTextLayout(const std::string& text, const cocos2d::Size& size);
