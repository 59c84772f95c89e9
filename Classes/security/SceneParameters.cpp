/*
 * Converts a scene's actions between the server's text and the flat form, and works out from the
 * flat form what a scene can do. The two conversions must mirror each other: a device key copied
 * by one but not the other is lost when a scene is loaded and saved. The checks read flat keys, so
 * give them the parsed actions, not raw server elements.
 */
#include "security/SceneParameters.h"

#include "core/base/JsonText.h"
#include "security/AutomationJson.h"

using automationjson::at;

std::vector<SceneAction> SceneParameters::parse(const std::string& text) {
  std::vector<SceneAction> actions;
  Json::Value list = stringToJson(text);
  if (!list.isArray()) return actions;
  for (const Json::Value& element : list) {
    SceneAction action;
    action.type = automationjson::toInt(at(element, "type"));
    if (action.type == kSceneActionDevice) {
      // Only the first nested element is read: [{"classId": 5, "value": 1}] puts classId 5 and
      // value 1 beside the deviceId.
      const Json::Value& nested = at(at(element, "operation"), 0u);
      Json::Value flat(Json::objectValue);
      flat["deviceId"] = at(element, "deviceId");
      flat["modelId"] = at(element, "modelId");
      for (const char* key : {"classId", "index", "instance", "value"}) flat[key] = at(nested, key);
      action.operation = flat;
    } else {
      action.operation = at(element, "operation");
    }
    actions.push_back(std::move(action));
  }
  return actions;
}

std::string SceneParameters::build(const std::vector<SceneAction>& actions) {
  if (actions.empty()) return "";
  Json::Value list(Json::arrayValue);
  for (const SceneAction& action : actions) {
    Json::Value element(Json::objectValue);
    element["type"] = action.type;
    if (action.type == kSceneActionDevice) {
      element["deviceId"] = at(action.operation, "deviceId");
      element["modelId"] = at(action.operation, "modelId");
      Json::Value nested(Json::objectValue);
      for (const char* key : {"instance", "classId", "index", "value"}) nested[key] = at(action.operation, key);
      // append turns the still empty "operation" into an array, giving the one-element form that
      // parse unpacks.
      element["operation"].append(nested);
    } else {
      element["operation"] = action.operation;
    }
    list.append(element);
  }
  return jsonToString(list);
}

int SceneParameters::armLevel(const Json::Value& operation) {
  int level = automationjson::toInt(at(operation, "arm_level"));
  return level >= 1 && level <= 3 ? level : 0;
}

// With several security actions the first decides, even when its level is unknown.
int SceneParameters::sceneArmLevel(const std::vector<SceneAction>& actions) {
  for (const SceneAction& action : actions)
    if (action.type == kSceneActionSecurity) return armLevel(action.operation);
  return 0;
}

bool SceneParameters::isUsable(const std::vector<SceneAction>& actions, bool (*hasDevice)(int)) {
  for (const SceneAction& action : actions) {
    // A security action needs no device, so it settles the answer at once. A device action needs
    // an id above 0 before the store is asked, and other types count for nothing.
    if (action.type == kSceneActionSecurity) return true;
    int device = automationjson::toId(at(action.operation, "deviceId"));
    if (action.type == kSceneActionDevice && device > 0 && hasDevice(device)) return true;
  }
  return false;
}
