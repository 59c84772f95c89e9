// The condition section of the trigger editor, one panel per kind of value
// value definition: a fixed value (0), a list of values (1), a range with a slider (2)
// and a whole-number set point with plus and minus (5), the last two with
// a block of compare choices. A panel fills a freshly picked condition
// with the value definition's defaults and writes every change into the editor's
// condition at once; a condition loaded from the server is shown as it is.
// UI thread only.
#pragma once

#include <functional>
#include <string>

#include "cocos2d.h"
#include "security/AutomationStore.h"

class TriggerConditionPanel {
 public:
  static constexpr const char* kPickListName = "TriggerList";

  struct Context {
    float width = 0;
    AutomationDevice device;
    AutomationTriggerValue valueDef;
    // The editor's condition: the panel is the editor's child, so the
    // editor outlives it and every list it opens (closed when it leaves).
    Json::Value* condition = nullptr;
    bool loaded = false;
    std::function<void()> chooseDevice;
  };

  // The panel of the value definition's kind; null for kinds without one.
  static cocos2d::ui::Layout* create(const Context& context);

  // The value name a list panel shows: for a new condition the first
  // entry's; for a loaded one the entry whose items equal the loaded ones,
  // else "".
  static std::string listValueName(const Json::Value& valueDef, const Json::Value& condition, bool loaded);
  // A set point after a plus (+1) or minus (-1), within the whole numbers
  // of [min, max].
  static int thermostatStep(float value, float min, float max, int step);
  // The device's present value as a default: a number or a numeric text,
  // within [min, max] as a whole number (0 when it has none).
  static int presentValue(const Json::Value& value, float min, float max);

 private:
  static cocos2d::ui::Layout* createFixed(const Context& context);
  static cocos2d::ui::Layout* createList(const Context& context);
  static cocos2d::ui::Layout* createRange(const Context& context);
  static cocos2d::ui::Layout* createThermostat(const Context& context);
  static cocos2d::ui::Layout* createCompareBlock(const Context& context, int rows);
  static cocos2d::ui::Layout* panelFrame(const Context& context, float height, float deviceRowY);
  static cocos2d::ui::Text* addValueRow(const Context& context, cocos2d::ui::Layout* panel, const std::string& value,
                                        std::function<void()> onClick);
  static void fillKeyDefaults(const Context& context, const Json::Value& value);
  static int compareRows(const Json::Value& valueDef);
};
