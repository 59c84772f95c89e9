/*
 * Gives the shared layout sizes and font settings their starting values.
 */
#include "ui/LayoutValues.h"

float screenWidth = 1024.0f;
float screenHeight = 768.0f;
float heightScale = 1.0f;
float leftPartWidth = 0.0f;

const char* uiFontName = "fonts/arial.ttf";
float uiFontSize = 32.0f;
float uiSmallFontSize = 22.0f;
