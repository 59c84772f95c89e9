// A trigger's condition, the object sent as its "parameters" text: the
// watched device and model and the "trigger" array of condition items.
// Reads that never throw, the item the value panels edit, and which of a
// model's value definitions a stored condition was made from. Plain JSON; any
// thread.
#pragma once

#include <string>
#include <vector>

#include <json/value.h>

#include "security/AutomationStore.h"

enum TriggerCompare { kCompareLessThan = 3, kCompareGreaterThan = 4 };

class TriggerCondition {
 public:
  // The condition of a "parameters" text; null when it is no object.
  static Json::Value parse(const std::string& text);
  // Its "deviceId" and "modelId" (-1 when they are no ids).
  static int deviceId(const Json::Value& condition);
  static int modelId(const Json::Value& condition);
  // Item 0 of "trigger", made an object in an array when it is not one.
  static Json::Value& firstItem(Json::Value& condition);
  // The value definition among the model's value definitions whose value key the first condition
  // item names; else the first; a record with model id 0 when there is none.
  static AutomationTriggerValue valueDefFor(const Json::Value& condition, const std::vector<AutomationTriggerValue>& valueDefs);
  // The default compare code of a value definition: its "compareValueType", or the
  // first of them; -1 when it names none.
  static int defaultCompare(const Json::Value& valueDef);
};
