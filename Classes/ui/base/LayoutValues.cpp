#include "ui/base/LayoutValues.h"

cocos2d::Size designSize;
float screenWidth = 1024.0f;
float screenHeight = 768.0f;
float heightScale = 1.0f;
float leftPartWidth = 0.0f;

const char* uiFontName = "fonts/arial.ttf";
float uiFontSize = 32.0f;
float uiSmallFontSize = 22.0f;

// The engine's white, spelt out: another unit's constant may not be
// initialised yet when these are.
cocos2d::Color3B whiteColor3(255, 255, 255);
cocos2d::Color4B whiteColor4(255, 255, 255, 255);
const cocos2d::Color3B textGrey(202, 203, 204);
