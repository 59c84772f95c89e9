/*
 * Puts the globals that screens read into a known state, and offers short helpers over the event
 * bus, the harness and the date class.
 */
#include "support/ScreenTestSetup.h"

#include "core/bus/EventCustonListenerManager.h"
#include "core/bus/EventCustonServerFrame.h"
#include "ui/base/LayoutValues.h"
#include "ui/dates/SGTime.h"
#include "ui/texts/LanguageManager.h"

namespace testsupport {

void resetScreenState() {
  designSize = cocos2d::Size(640, 853);
  screenWidth = 640;
  screenHeight = 853;
  // Destroyed first, so the language is set on a new instance that keeps nothing from an earlier
  // test.
  LanguageManager::destroyInstance();
  LanguageManager::getInstance()->setLanguage(LanguageManager::kEnglish);
  abm::EventCustonListenerManager::getInstance()->resetForTest();
}

void deliverFrame(SceneHarness& harness, int sender, uint8_t cmd, uint8_t type, const std::string& body) {
  // The frame lives on this stack and is gone when the function returns.
  EventCustonServerFrame frame(0xFE, 1, sender, 1000, cmd, type, body);
  abm::EventCustonListenerManager::getInstance()->dispatchFrame(&frame);
  harness.step();
}

std::string dayText(int daysAgo) {
  SGTime day;
  day.init();
  // Goes back one day at a time; 0 leaves today.
  for (int i = 0; i < daysAgo; ++i) day.subtractDays(1, true);
  return day.getDateString();
}

bool showsText(const SceneHarness& harness, const std::string& part) {
  for (const std::string& text : harness.visibleTexts())
    if (text.find(part) != std::string::npos) return true;
  return false;
}

}  // namespace testsupport
