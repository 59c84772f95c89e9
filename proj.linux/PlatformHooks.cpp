#include "PlatformHooks.h"

void setNativeText(std::string text) {}

std::string getInfoString() { return ""; }

const char* getPushTokenString() { return ""; }

double getScreenBrightness() { return -1.0; }

void setScreenBrightness(double value) {}

float getStatusBarHeight() { return 40.0f; }

std::vector<std::string> getNativeStringList() { return {}; }
