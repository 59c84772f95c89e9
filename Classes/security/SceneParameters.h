// A scene's action list and its "parameters" text: the editor keeps device
// actions flat, the server keeps their address and value nested in a
// one-element "operation" array. Unknown action types pass through
// unchanged and in place. Also the list screen's view of a scene: whether
// it can still do anything, and which security level it sets. Plain
// values; any thread.
#pragma once

#include <string>
#include <vector>

#include <json/value.h>

enum SceneActionType { kSceneActionSecurity = 1, kSceneActionDevice = 2 };

struct SceneAction {
  int type = 0;
  // Security: {"arm_level", "arm_level_name"}; device: {"deviceId",
  // "modelId", "instance", "classId", "index", "value"}; others: as sent.
  Json::Value operation;
};

class SceneParameters {
 public:
  // The actions of a "parameters" text; none when it does not parse to an
  // array. Elements that are not objects are kept as type 0.
  static std::vector<SceneAction> parse(const std::string& text);
  // The text sent back; "" for no actions.
  static std::string build(const std::vector<SceneAction>& actions);

  // The arm level a security action sets: 1 disarm, 2 stay, 3 away; 0 when
  // the operation names none of them.
  static int armLevel(const Json::Value& operation);
  // The arm level the scene sets when run; 0 when it has no security action.
  static int sceneArmLevel(const std::vector<SceneAction>& actions);
  // The scene still does something: a security action, or a device action
  // of a device the store holds.
  static bool isUsable(const std::vector<SceneAction>& actions, bool (*hasDevice)(int));
};
