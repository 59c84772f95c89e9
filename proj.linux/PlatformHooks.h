// Hooks that mean something only on phones (push tokens, brightness, status
// bar, native pickers): on this desktop they return neutral values.
// Stateless; any thread.
#pragma once

#include <string>
#include <vector>

// The push alias after login: nothing receives it here.
void setNativeText(std::string text);
// The system's time-zone name ("Europe/Paris"), which the sign-in and sign-up
// requests carry; empty when the system tells none.
std::string getInfoString();
// The push token; an empty text, never null.
const char* getPushTokenString();
// -1.0: the screen brightness is not under the program's control.
double getScreenBrightness();
void setScreenBrightness(double value);
// The phone status bar's height; start-up asks and discards it.
float getStatusBarHeight();
// The timezone names the settings screen offers (the system tz database).
std::vector<std::string> getNativeStringList();
