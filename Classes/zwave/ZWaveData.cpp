/*
 * Reads the device-class XML once on construction and keeps only the number of its top-level
 * elements, next to a plain pointer to the shared instance.
 */
#include "zwave/ZWaveData.h"

#include <tinyxml.h>

#include "cocos2d.h"

namespace {
const char* const kDeviceClassesFile = "zwave_device/config/device_classes.xml";
ZWaveData* shared = nullptr;

// Counts direct children only: three classes with nested elements still give 3.
int countElements(const TiXmlElement* parent) {
  int count = 0;
  for (const TiXmlElement* e = parent->FirstChildElement(); e; e = e->NextSiblingElement()) {
    ++count;
  }
  return count;
}
}  // namespace

ZWaveData::ZWaveData() {
  std::string text = cocos2d::FileUtils::getInstance()->getStringFromFile(kDeviceClassesFile);
  if (text.empty()) {
    cocos2d::log("ZWaveData: %s not found", kDeviceClassesFile);
    return;
  }
  TiXmlDocument doc;
  doc.Parse(text.c_str());
  if (doc.Error() || !doc.RootElement()) {
    cocos2d::log("ZWaveData: %s unreadable", kDeviceClassesFile);
    return;
  }
  classCount_ = countElements(doc.RootElement());
}

ZWaveData* ZWaveData::getShared() { return shared; }
// Replacing the pointer does not delete the previous instance.
void ZWaveData::setShared(ZWaveData* data) { shared = data; }
