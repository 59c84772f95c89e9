/*
 * Reads a trigger condition held as JSON and matches it to a model's value definitions; only
 * firstItem changes its argument, so code that must not alter the condition uses the other
 * functions.
 */
#include "security/TriggerCondition.h"

#include "core/base/JsonText.h"
#include "security/AutomationJson.h"

using automationjson::at;

Json::Value TriggerCondition::parse(const std::string& text) {
  Json::Value v = stringToJson(text);
  return v.isObject() ? v : Json::Value();
}

int TriggerCondition::deviceId(const Json::Value& condition) { return automationjson::toId(at(condition, "deviceId")); }

int TriggerCondition::modelId(const Json::Value& condition) { return automationjson::toId(at(condition, "modelId")); }

Json::Value& TriggerCondition::firstItem(Json::Value& condition) {
  if (!condition.isObject()) condition = Json::Value(Json::objectValue);
  Json::Value& items = condition["trigger"];
  if (!items.isArray()) items = Json::Value(Json::arrayValue);
  // Indexing an empty array adds its first element, so a null condition becomes {"trigger":[{}]};
  // items past the first are kept.
  if (items.empty() || !items[0].isObject()) items[0] = Json::Value(Json::objectValue);
  return items[0];
}

AutomationTriggerValue TriggerCondition::valueDefFor(const Json::Value& condition,
                                                 const std::vector<AutomationTriggerValue>& valueDefs) {
  if (valueDefs.empty()) return AutomationTriggerValue();
  const Json::Value& item = at(at(condition, "trigger"), 0u);
  if (item.isObject()) {
    for (const AutomationTriggerValue& valueDef : valueDefs) {
      bool same = true;
      for (const char* key : {"instance", "classId", "index"}) {
        // A negative result never matches, so two unreadable keys do not count as equal.
        int a = automationjson::toByte(at(item, key));
        same = same && a >= 0 && a == automationjson::toByte(at(valueDef.trigger, key));
      }
      if (same) return valueDef;
    }
  }
  return valueDefs.front();
}

// An array [4, 3] gives 4, a plain 3 gives 3.
int TriggerCondition::defaultCompare(const Json::Value& valueDef) {
  const Json::Value& codes = at(valueDef, "compareValueType");
  return automationjson::toId(codes.isArray() ? at(codes, 0u) : codes);
}
