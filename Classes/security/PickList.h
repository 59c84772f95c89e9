// The dimmed pick lists of the scene and trigger editors: one row per
// choice, over the running scene under a node name, calling back with the
// picked row's name and tag once the list closes on a pick. A screen that
// goes away closes its lists first, so no pick reaches a screen that is
// gone. UI thread only.
#pragma once

#include <functional>
#include <string>
#include <vector>

class PickList {
 public:
  struct Item {
    std::string text;
    std::string name;
    int tag = 0;
  };
  using OnPick = std::function<void(const std::string& name, int tag)>;

  // False when there is no running scene.
  static bool show(const std::vector<Item>& items, const std::string& nodeName, OnPick onPick);
  // Removes an open list of that name without calling back.
  static void close(const std::string& nodeName);
};
