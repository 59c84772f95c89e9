// Places a relative layout's child widgets: aligned to the parent's edges
// or centre, or beside a sibling named by its relative name. UI thread.
#pragma once

namespace cocos2d {
namespace ui {

class Layout;

class RelativeLayoutManager {
 public:
  static void doLayout(Layout* layout);
};

}  // namespace ui
}  // namespace cocos2d
