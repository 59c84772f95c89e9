// Stacks a layout's child widgets top to bottom (vertical) or left to right
// (horizontal) by their linear parameters. UI thread.
#pragma once

namespace cocos2d {
namespace ui {

class Layout;

class LinearLayoutManager {
 public:
  static void doVertical(Layout* layout);
  static void doHorizontal(Layout* layout);
};

}  // namespace ui
}  // namespace cocos2d
