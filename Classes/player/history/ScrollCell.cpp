/*
 * Builds a strip cell's nodes once in init and then restyles those same nodes as the cell is given
 * another time, other tick styles or another clip. One icon serves both the plain motion image and
 * a clip's thumbnail, so showsThumbnail_ records which it holds and clearMotionClip restores the
 * plain image when needed. Showing the icon is a separate step: attaching a clip or its pixels
 * leaves the visibility alone.
 */
#include "player/history/ScrollCell.h"

#include "ui/base/UITemplateLayout.h"
#include "ui/dates/SGTime.h"

using namespace cocos2d;

namespace {

constexpr float kCellFontSize = 22;
const char* const kLabelFont = "fonts/arial.ttf";
const Color3B kExpiringGrey(100, 100, 100);

struct TickLook {
  Color3B colour;
  float length;
  float middleLength;  // the tick at the cell's middle (tick 6)
};

// A style outside the enum falls to the default and looks like kNothing, which differs from
// kOffline by colour alone.
TickLook tickLook(int style) {
  switch (style) {
    case ScrollCell::kRecorded:
      return {Color3B::GRAY, 50, 60};
    case ScrollCell::kMotion:
      return {Color3B::GRAY, 150, 150};
    case ScrollCell::kOffline:
      return {Color3B::BLACK, 8, 18};
    case ScrollCell::kExpiring:
      return {kExpiringGrey, 50, 60};
    default:
      return {Color3B::GRAY, 8, 18};
  }
}

}  // namespace

ScrollCell* ScrollCell::create(const Size& size) {
  auto* cell = new (std::nothrow) ScrollCell();
  if (!cell) return nullptr;
  // init lays everything out from the content size, so the size must be set before it runs.
  cell->setContentSize(size);
  if (!cell->init()) {
    delete cell;
    return nullptr;
  }
  cell->autorelease();
  return cell;
}

bool ScrollCell::init() {
  if (!Node::init()) return false;
  const Size size = getContentSize();
  setAnchorPoint(Vec2(0.5f, 0.5f));
  // The sample text is measured for rulerX below, so the ruler keeps its place when setTime puts
  // in a shorter or empty label.
  label_ = ui::Text::create("12:00 PM", kLabelFont, kCellFontSize);
  label_->setName("label");
  label_->setTextColor(Color4B::WHITE);
  label_->setAnchorPoint(Vec2(0, 0.5f));
  label_->setPosition(Vec2(kLabelX, size.height / 2));
  addChild(label_);
  const float rulerX = kLabelX + label_->getContentSize().width + kLabelGap;
  line_ = UITemplateLayout::createColorBlock(Size(1, size.height), Color3B::WHITE, 255);
  line_->setPosition(Vec2(rulerX, size.height / 2));
  addChild(line_);
  for (int k = 1; k <= kTicks; ++k) {
    Node* bar = UITemplateLayout::createColorBlock(Size(k <= 5 ? 50.f : 60.f, 1), Color3B::WHITE, 255);
    bar->setTag(k);
    // Tick 1 at the top edge, tick 10 a tenth of the height above the bottom.
    bar->setPosition(Vec2(rulerX, size.height * (1.1f - 0.1f * k)));
    addChild(bar);
    ticks_[k - 1] = bar;
  }
  icon_ = Sprite::create(kMotionImage);
  icon_->setName("icon");
  icon_->setPosition(Vec2(size.width - kIconInset, size.height / 2));
  icon_->setVisible(false);
  addChild(icon_, 1);
  return true;
}

void ScrollCell::setTime(int64_t seconds) {
  time_ = seconds;
  if (seconds < 0) {
    label_->setString("");
    return;
  }
  SGTime time;
  time.setTimestamp(seconds);
  label_->setString(time.getTime12String());
}

std::string ScrollCell::labelText() const { return label_->getString(); }

// Ticks count from 1 and the arrays from 0; a tick out of range is ignored. With kRecorded, tick 6
// becomes 60 long and the others 50.
void ScrollCell::setTickState(int tick, int style) {
  if (tick < 1 || tick > kTicks) return;
  tickStyles_[tick - 1] = style;
  const TickLook look = tickLook(style);
  auto* bar = static_cast<ui::Layout*>(ticks_[tick - 1]);
  bar->setContentSize(Size(tick == 6 ? look.middleLength : look.length, kTickThickness));
  bar->setBackGroundColor(look.colour);
}

void ScrollCell::clearMotionClip() {
  clip_ = RecordedClip();
  hasClip_ = false;
  thumbnailState = kIdle;
  countdown = 0;
  // Setting the texture by file name also resets its rectangle, but the scale applyThumbnail chose
  // has to be undone here.
  if (showsThumbnail_) {
    icon_->setTexture(kMotionImage);
    icon_->setScale(1);
    showsThumbnail_ = false;
  }
}

void ScrollCell::reset() {
  clearMotionClip();
  icon_->setVisible(false);
  refreshedRevision = 0;
  // -2 equals neither a real start time nor the -1 of a cell outside the range, so it can't pass
  // for a time already looked up.
  refreshedTime = -2;
  refreshResult = 1;
}

void ScrollCell::setMotionClip(const RecordedClip& clip, int minute) {
  if (minute < 0 || minute >= kTicks) return;
  // Path and event time together identify a clip. When both match, the stored copy, the thumbnail
  // and its state stay, and just the icon's minute and height are set again.
  if (!hasClip_ || clip_.path != clip.path || clip_.event_time != clip.event_time) {
    clearMotionClip();
    clip_ = clip;
    clip_.keyFrameRecord.clear();  // the strip keeps key frames in its own cache
    hasClip_ = true;
  }
  iconMinute_ = minute;
  icon_->setAnchorPoint(Vec2(0.5f, 0.5f));
  // Minute 0 gives the full height and minute 9 a tenth of it, level with tick number minute + 1.
  icon_->setPositionY((kTicks - minute) * getContentSize().height * 0.1f);
}

bool ScrollCell::iconContains(const Vec2& world) const {
  if (!icon_->isVisible()) return false;
  // The icon's bounding box is in the cell's own space, so the point is converted to that space
  // first.
  return icon_->getBoundingBox().containsPoint(convertToNodeSpace(world));
}

bool ScrollCell::applyThumbnail(const std::vector<uint8_t>& rgba, int width, int height) {
  // Four bytes per pixel. Widening to size_t before multiplying keeps the product from overflowing
  // int. Any failure in this method leaves the icon's present picture in place.
  if (width <= 0 || height <= 0 || rgba.size() != static_cast<size_t>(width) * height * 4) return false;
  auto* image = new (std::nothrow) Image();
  if (!image) return false;
  bool ok = image->initWithRawData(rgba.data(), static_cast<ssize_t>(rgba.size()), width, height, 8, false);
  auto* texture = ok ? new (std::nothrow) Texture2D() : nullptr;
  ok = texture && texture->initWithImage(image);
  image->release();
  if (!ok) {
    if (texture) texture->release();
    return false;
  }
  icon_->setTexture(texture);
  // Setting a texture object leaves the old rectangle in place, so it is widened or narrowed to
  // the whole new picture.
  icon_->setTextureRect(Rect(0, 0, static_cast<float>(width), static_cast<float>(height)));
  texture->release();  // the icon holds it now
  // A picture 320 pixels wide gets scale 0.3125 and shows 100 wide, its height in proportion.
  icon_->setScale(100.f / static_cast<float>(width));
  showsThumbnail_ = true;
  return true;
}
