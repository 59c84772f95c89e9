// The row of page dots under a paged view, the current page highlighted.
// UI thread only.
#pragma once

#include <vector>

#include "cocos2d.h"

class BottomPaging : public cocos2d::ui::Layout {
 public:
  static BottomPaging* create(const cocos2d::Size& size, int count, int current);
  bool init() override;
  // 1-based; a page outside 1..count greys every dot.
  void setCurrentPage(int page);

  std::vector<cocos2d::ui::ImageView*> dots;

 private:
  void build(const cocos2d::Size& size, int count, int current);
};
