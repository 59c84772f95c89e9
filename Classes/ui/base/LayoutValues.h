// Process-wide layout values every widget and screen reads: screen metrics
// that start-up fills, the language-dependent font and menu width that
// LanguageManager sets, and the fixed sizes of the toolkit. UI thread only.
#pragma once

#include "cocos2d.h"

// Filled by start-up from the design resolution.
extern cocos2d::Size designSize;
extern float screenWidth;
extern float screenHeight;
extern float heightScale;

// Set by start-up (half the screen) and again by LanguageManager per language.
extern float leftPartWidth;

// Set by LanguageManager per language.
extern const char* uiFontName;
extern float uiFontSize;
extern float uiSmallFontSize;

// Fixed sizes of the toolkit.
constexpr int iconButtonSize = 80;  // side of square title-bar and tool buttons
constexpr int buttonPaddingX = 60;  // added to a caption's width to size a text button
constexpr int marginX = 30;         // left and right inset of titles, rows and lines
constexpr float topBarHeight = 80.0f;

// Common images.
constexpr const char* backgroundImage = "background.png";
constexpr const char* buttonImage = "buttonbg.png";

// The theme: white texts and lines; grey for values and secondary texts.
extern cocos2d::Color3B whiteColor3;
extern cocos2d::Color4B whiteColor4;
extern const cocos2d::Color3B textGrey;
