// The readers of scene and trigger records from the server: a scene's
// action text (read back and written again), the scene and trigger lists,
// and a trigger's condition with the value definition it names. Whatever the bytes, no
// crash or throw; ids are never negative.
// Input: byte 0 picks the reader, the rest is the text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/base/JsonText.h"
#include "security/SceneListLayout.h"
#include "security/SceneParameters.h"
#include "security/TriggerCondition.h"
#include "security/TriggerConditionPanel.h"
#include "security/TriggerListLayout.h"

namespace {

bool anyDevice(int id) { return id % 2 == 1; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  switch (data[0] % 4) {
    case 0: {
      std::vector<SceneAction> actions = SceneParameters::parse(text);
      SceneParameters::isUsable(actions, anyDevice);
      SceneParameters::sceneArmLevel(actions);
      SceneParameters::parse(SceneParameters::build(actions));
      break;
    }
    case 1:
      for (const SceneListEntry& e : SceneListLayout::parseSceneList(stringToJson(text), anyDevice))
        if (e.id < 0) __builtin_trap();
      break;
    case 2:
      for (const TriggerListEntry& e : TriggerListLayout::parseTriggerList(stringToJson(text), anyDevice))
        if (e.id < 0) __builtin_trap();
      break;
    default: {
      Json::Value condition = TriggerCondition::parse(text);
      TriggerCondition::valueDefFor(condition, {{1, "a", condition}});
      TriggerCondition::defaultCompare(condition);
      TriggerConditionPanel::listValueName(condition, condition, true);
      TriggerConditionPanel::presentValue(condition, -20, 120);
      TriggerCondition::firstItem(condition)["value"] = 1;
      break;
    }
  }
  return 0;
}
