/*
 * Answers lookups of devices, models and values by asking the installed source afresh each time;
 * nothing is cached here. A failed lookup gives an empty object with id 0 or a null value, so
 * callers test the result.
 */
#include "security/AutomationStore.h"

#include "core/base/JsonFields.h"

namespace {

// Built on the first call, so it is ready however early setSource or a lookup runs.
AutomationStore::Source& source() {
  static AutomationStore::Source s;
  return s;
}

const Json::Value& entryAt(const Json::Value& parameters, uint8_t instance, uint8_t classId, uint8_t index) {
  // The keys are the numbers as decimal text: instance 1, class 5, index 0 is looked up as
  // "classes", "1", "5", "0".
  const Json::Value& classes = jsonfields::member(parameters, "classes");
  const Json::Value& byInstance = jsonfields::member(classes, std::to_string(instance).c_str());
  const Json::Value& byClass = jsonfields::member(byInstance, std::to_string(classId).c_str());
  return jsonfields::member(byClass, std::to_string(index).c_str());
}

}  // namespace

void AutomationStore::setSource(Source s) { source() = std::move(s); }

std::vector<AutomationDevice> AutomationStore::devices() {
  return source().devices ? source().devices() : std::vector<AutomationDevice>();
}

AutomationDevice AutomationStore::device(int id) {
  if (id == 0) return AutomationDevice();
  // The list is a temporary of this loop, so the match can be moved out rather than copied.
  for (AutomationDevice& d : devices())
    if (d.id == id) return std::move(d);
  return AutomationDevice();
}

bool AutomationStore::hasDevice(int id) { return device(id).id != 0; }

AutomationModel AutomationStore::model(int id) {
  if (id == 0 || !source().model) return AutomationModel();
  AutomationModel m = source().model(id);
  // A source that answers with another id counts as having no such model.
  return m.id == id ? m : AutomationModel();
}

Json::Value AutomationStore::classEntry(const Json::Value& parameters, uint8_t instance, uint8_t classId,
                                        uint8_t index) {
  const Json::Value& entry = entryAt(parameters, instance, classId, index);
  // The result is a copy, so it may outlive the tree it was read from.
  return jsonfields::has(entry, "type") ? entry : Json::Value();
}

Json::Value AutomationStore::classValue(const Json::Value& parameters, uint8_t instance, uint8_t classId,
                                        uint8_t index) {
  const Json::Value& entry = entryAt(parameters, instance, classId, index);
  return jsonfields::has(entry, "type") ? jsonfields::member(entry, "value") : Json::Value();
}

Json::Value AutomationStore::deviceValue(int deviceId, uint8_t instance, uint8_t classId, uint8_t index) {
  AutomationDevice d = device(deviceId);
  return d.id == 0 ? Json::Value() : classValue(d.parameters, instance, classId, index);
}
