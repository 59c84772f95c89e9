/*
 * Picks one source for a sensor's first state by testing which values exist in the node's tree,
 * then reads it. The chosen branch fills the Result: the key to ask for again, the read flag and
 * the state. When no branch fits, the Result stays empty with read false.
 */
#include "zwave/models/ZWaveSensorStart.h"

#include <string>

#include "core/base/JsonFields.h"
#include "zwave/models/ZWaveDeviceModel.h"
#include "zwave/store/ZWaveAlarmRecord.h"
#include "zwave/store/ZWaveData.h"

namespace {

const ZWaveValueKey kBasicKey{1, kZWaveClassBasic, 0};
const ZWaveValueKey kSensorKey{1, kZWaveClassSensorBinary, 0};
const ZWaveValueKey kDoorKey{1, kZWaveClassAlarm, 9};
const ZWaveValueKey kMotionKey{1, kZWaveClassAlarm, 10};
const ZWaveValueKey kTypeKey{1, kZWaveClassAlarm, 0};
const ZWaveValueKey kLevelKey{1, kZWaveClassAlarm, 1};
constexpr uint8_t kBasicOn = 255;

Json::Value valueAt(const ZWaveDevice& d, const ZWaveValueKey& k) {
  return ZWaveData::readClassValue(d.parameters, k.instance, k.classId, k.index);
}

void binary(const ZWaveDevice& d, ZWaveSensorStart::Result* r) {
  r->reads.push_back(kSensorKey);
  r->read = true;
  r->active = ZWaveDeviceModel::valueAsBool(valueAt(d, kSensorKey));
}

void basic(const ZWaveDevice& d, ZWaveSensorStart::Result* r) {
  r->reads.push_back(kBasicKey);
  uint8_t v = ZWaveDeviceModel::valueAsByte(valueAt(d, kBasicKey));
  // A value other than 255 or 0 still counts as read but leaves active at its initial false.
  r->read = true;
  if (v == kBasicOn) r->active = true;
  if (v == 0) r->active = false;
}

}  // namespace

bool ZWaveSensorStart::has(const ZWaveDevice& device, int classId, int index) {
  const Json::Value& instance = jsonfields::member(jsonfields::member(device.parameters, "classes"), "1");
  // The tree is keyed by text, so class 48 with index 0 is looked up as "1", "48", "0"; a negative
  // index tests for the class alone.
  if (index < 0) return jsonfields::has(instance, std::to_string(classId).c_str());
  return jsonfields::has(jsonfields::member(instance, std::to_string(classId).c_str()), std::to_string(index).c_str());
}

// The door value of the alarm class comes first. A node with the alarm class but no door value
// reaches Basic only if it also has the binary sensor class without its index 0; a node without
// the alarm class falls back to Basic directly.
ZWaveSensorStart::Result ZWaveSensorStart::contact(const ZWaveDevice& d) {
  Result r;
  if (has(d, kZWaveClassAlarm)) {
    if (has(d, kZWaveClassAlarm, 9)) {
      r.reads.push_back(kDoorKey);
      r.read = true;
      uint8_t v = ZWaveDeviceModel::valueAsByte(valueAt(d, kDoorKey));
      if (v == ZWaveAlarmRecord::kDoorOpen) r.active = true;
      if (v == ZWaveAlarmRecord::kDoorClosed) r.active = false;
    } else if (has(d, kZWaveClassSensorBinary)) {
      if (has(d, kZWaveClassSensorBinary, 0)) {
        binary(d, &r);
      } else if (has(d, kZWaveClassBasic, 0)) {
        basic(d, &r);
      }
    }
  } else if (has(d, kZWaveClassSensorBinary, 0)) {
    binary(d, &r);
  } else if (has(d, kZWaveClassBasic, 0)) {
    basic(d, &r);
  }
  return r;
}

ZWaveSensorStart::Result ZWaveSensorStart::motion(const ZWaveDevice& d) {
  Result r;
  if (has(d, kZWaveClassAlarm, 0) && has(d, kZWaveClassAlarm, 1)) {
    uint8_t type = ZWaveDeviceModel::valueAsByte(valueAt(d, kTypeKey));
    uint8_t level = ZWaveDeviceModel::valueAsByte(valueAt(d, kLevelKey));
    // Type and level both 0 carry no alarm here, so the state comes from index 10. If that is
    // absent, the result stays empty and the binary sensor is not tried.
    if (type == 0 && level == 0) {
      if (!has(d, kZWaveClassAlarm, 10)) return r;
      r.reads.push_back(kMotionKey);
      r.read = true;
      r.active = ZWaveDeviceModel::valueAsByte(valueAt(d, kMotionKey)) != 0;
    } else {
      r.reads.push_back(kLevelKey);
      r.read = true;
      // The level alone decides: type 7 with level 255 is motion, type 7 with level 0 is idle.
      r.active = level != 0;
    }
  } else if (has(d, kZWaveClassSensorBinary, 0)) {
    binary(d, &r);
  }
  return r;
}
