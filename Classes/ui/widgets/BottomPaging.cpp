/*
 * Creates one dot image per page in a centred row and marks the current page by colour and
 * opacity. The dots are kept in page order, so a page change restyles them without rebuilding the
 * row.
 */
#include "ui/widgets/BottomPaging.h"

#include "ui/base/LayoutValues.h"

using namespace cocos2d;

namespace {
constexpr const char* kDotImage = "icon_paging.png";
constexpr uint8_t kDimOpacity = 180;
}  // namespace

BottomPaging* BottomPaging::create(const Size& size, int count, int current) {
  auto* bar = new (std::nothrow) BottomPaging();
  if (!bar || !bar->init()) {
    delete bar;
    return nullptr;
  }
  bar->autorelease();
  bar->build(size, count, current);
  return bar;
}

bool BottomPaging::init() {
  if (!ui::Layout::init()) return false;
  dots.clear();
  return true;
}

void BottomPaging::build(const Size& size, int count, int current) {
  setContentSize(size);
  // Each dot gets a square cell as wide as the bar is high, cut to whole units.
  const int step = static_cast<int>(size.height);
  // For a bar of 400 by 40 with 3 pages, start is 140 and the dots sit at 160, 200 and 240.
  const float start = (size.width - static_cast<float>(step) * count) * 0.5f;
  for (int i = 0; i < count; ++i) {
    auto* dot = ui::ImageView::create(kDotImage);
    dot->setAnchorPoint(Vec2(0.5f, 0.5f));
    dot->setPosition(Vec2(start + i * step + step / 2, static_cast<float>(step / 2)));
    if (i + 1 != current) {
      dot->setColor(Color3B::GRAY);
      dot->setOpacity(kDimOpacity);
    }
    addChild(dot);
    // These pointers do not own the dots; the layout does, as their parent.
    dots.push_back(dot);
  }
}

void BottomPaging::setCurrentPage(int page) {
  for (size_t i = 0; i < dots.size(); ++i) {
    bool current = static_cast<int>(i) + 1 == page;
    dots[i]->setColor(current ? whiteColor3 : Color3B::GRAY);
    dots[i]->setOpacity(current ? 255 : kDimOpacity);
  }
}
