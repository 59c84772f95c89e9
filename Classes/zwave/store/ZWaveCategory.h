// A device category offered for a new or edited device, and the readers of
// the category lists the hub and the category table give. Plain values;
// any thread.
#pragma once

#include <string>
#include <vector>

#include <json/value.h>

struct ZWaveCategory {
  int icon = 0;  // a ZWaveModelId
  std::string name;
  std::vector<int> models;

  // One category per object of the array, in order; unreadable elements
  // (not objects, no readable icon) are left out.
  static std::vector<ZWaveCategory> listFrom(const Json::Value& array);
  // The category table's entries for a generic device class.
  static std::vector<ZWaveCategory> forGenericClass(int generic);
};
