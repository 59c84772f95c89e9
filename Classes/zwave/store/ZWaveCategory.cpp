/*
 * Turns JSON lists of device categories into plain values, whether the list was received or comes
 * from the built-in table in ZWaveData, which is parsed from its text form first.
 */
#include "zwave/store/ZWaveCategory.h"

#include "core/base/JsonFields.h"
#include "core/base/JsonText.h"
#include "zwave/store/ZWaveData.h"
#include "zwave/store/ZWaveJson.h"

std::vector<ZWaveCategory> ZWaveCategory::listFrom(const Json::Value& array) {
  std::vector<ZWaveCategory> out;
  if (!array.isArray()) return out;
  for (const Json::Value& element : array) {
    ZWaveCategory c;
    int32_t icon = 0;
    if (!element.isObject() || !zwjson::readI32(jsonfields::member(element, "icon"), &icon)) continue;
    c.icon = icon;
    c.name = zwjson::text(element, "name");
    const Json::Value& models = jsonfields::member(element, "models");
    if (models.isArray()) {
      for (const Json::Value& m : models) {
        int32_t id = 0;
        // An unreadable model number is dropped alone; the category stays, even with no models
        // left.
        if (zwjson::readI32(m, &id)) c.models.push_back(id);
      }
    }
    out.push_back(std::move(c));
  }
  return out;
}

std::vector<ZWaveCategory> ZWaveCategory::forGenericClass(int generic) {
  return listFrom(stringToJson(ZWaveData::categoriesForGenericClass(generic)));
}
