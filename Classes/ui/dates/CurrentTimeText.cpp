/*
 * Rewrites its text from the system clock in update(), which onEnter() schedules; while paused the
 * updates go on but the last time stays shown.
 */
#include "ui/dates/CurrentTimeText.h"

#include <cstdio>

using namespace cocos2d;

namespace {
constexpr int kLongForm = 1;
}

CurrentTimeText* CurrentTimeText::create(const std::string& fontName, float fontSize) {
  auto* t = new (std::nothrow) CurrentTimeText();
  if (t && t->initWithFont(fontName, fontSize)) {
    t->autorelease();
    return t;
  }
  delete t;
  return nullptr;
}

bool CurrentTimeText::initWithFont(const std::string& fontName, float fontSize) {
  // Starts with the time already in place, before the first update.
  if (!ui::Text::init(formatNow(kLongForm), fontName, fontSize)) return false;
  paused = false;
  return true;
}

void CurrentTimeText::onEnter() {
  ui::Text::onEnter();
  scheduleUpdate();
}

void CurrentTimeText::update(float delta) {
  if (!paused) setString(formatNow(kLongForm));
}

std::string CurrentTimeText::formatNow(int mode) { return formatTime(mode, std::time(nullptr)); }

std::string CurrentTimeText::formatTime(int mode, std::time_t when) {
  std::tm t{};
  localtime_r(&when, &t);
  char text[32];
  if (mode == kLongForm) {
    // tm_mon counts from 0 and tm_year from 1900, so 5 March 2024 arrives as 2 and 124 and prints
    // as 03/05/24.
    std::snprintf(text, sizeof text, "%02d/%02d/%02d %02d:%02d:%02d", t.tm_mon + 1, t.tm_mday, t.tm_year % 100,
                  t.tm_hour, t.tm_min, t.tm_sec);
  } else {
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", t.tm_hour, t.tm_min, t.tm_sec);
  }
  return text;
}
