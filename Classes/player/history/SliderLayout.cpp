#include "player/history/SliderLayout.h"

#include <algorithm>
#include <cmath>

#include "ui/base/LayoutValues.h"
#include "ui/dates/SGTime.h"

using namespace cocos2d;

namespace {

const char* const kFont = "fonts/arial.ttf";
const char* const kBallImage = "video-slider-ball-icon.png";
// Measures the start label: the widest text it will show.
const char* const kLabelSample = "mm/dd/yyyy\nHH:MM:SS";

}  // namespace

SliderLayout* SliderLayout::create(const Size& size, const std::string& trackImage, const std::string& progressImage,
                                   float scale) {
  auto* slider = new (std::nothrow) SliderLayout();
  if (slider && slider->init(size, trackImage, progressImage, scale)) {
    slider->autorelease();
    return slider;
  }
  delete slider;
  return nullptr;
}

bool SliderLayout::init(const Size& size, const std::string& trackImage, const std::string& progressImage,
                        float scale) {
  if (!ui::Layout::init()) return false;
  scale_ = scale > 0 ? scale : 1;
  startLabel_ = ui::Text::create(kLabelSample, kFont, uiSmallFontSize - 2);
  startLabel_->setName("startLabel");
  startLabel_->setAnchorPoint(Vec2(0, 0.5f));
  startLabel_->setScale(scale_);
  labelWidth_ = startLabel_->getContentSize().width * scale_;
  addChild(startLabel_);
  endLabel_ = ui::Text::create("", kFont, uiSmallFontSize);
  endLabel_->setName("endLabel");
  endLabel_->setAnchorPoint(Vec2(1, 0.5f));
  endLabel_->setScale(scale_);
  addChild(endLabel_);
  track_ = ui::ImageView::create(trackImage);
  track_->setName("track");
  track_->setAnchorPoint(Vec2(0, 0));
  track_->setScale9Enabled(true);
  addChild(track_);
  progress_ = ui::ImageView::create(progressImage);
  progress_->setName("progress");
  progress_->setAnchorPoint(Vec2(0, 0));
  progress_->setScale9Enabled(true);
  addChild(progress_);
  ball_ = ui::ImageView::create(kBallImage);
  ball_->setName("ball");
  ball_->setAnchorPoint(Vec2(0.5f, 0.5f));
  ball_->setScale(scale_);
  addChild(ball_);
  setContentSize(Size(size.width, size.height * scale_));
  startLabel_->setString("");
  return true;
}

float SliderLayout::trackX() const { return labelWidth_ + kTrackGap; }

// Narrow sliders keep a track of at least one point: positions divide by
// its width.
float SliderLayout::trackWidth() const {
  return std::max(1.f, getContentSize().width - 2 * labelWidth_ - 2 * kTrackGap);
}

// One geometry for building and resizing, so a touch maps to the value
// drawn under it.
void SliderLayout::setContentSize(const Size& size) {
  ui::Layout::setContentSize(size);
  placeParts();
}

void SliderLayout::placeParts() {
  if (!track_) return;  // the layout's own init sizes it before the parts exist
  const Size size = getContentSize();
  startLabel_->setPosition(Vec2(kLabelInset, size.height * 0.5f));
  endLabel_->setPosition(Vec2(size.width - kLabelInset, size.height * 0.5f - 1));
  track_->setContentSize(Size(trackWidth(), size.height));
  track_->setPosition(Vec2(trackX(), 0));
  progress_->setPosition(Vec2(trackX(), 0));
  setValue(value_);
}

void SliderLayout::setMaximum(int maximum) {
  maximum_ = std::max(1, maximum);
  setValue(value_);
}

void SliderLayout::setValue(int value) {
  value_ = std::clamp(value, 0, maximum_);
  if (!progress_) return;
  const float done = static_cast<float>(static_cast<double>(value_) * trackWidth() / maximum_);
  progress_->setContentSize(Size(done, getContentSize().height));
  ball_->setPosition(Vec2(trackX() + done, getContentSize().height * 0.5f));
}

void SliderLayout::setStartTime(int64_t ms) {
  SGTime time;
  time.setTimestamp(ms);
  setStartTimeLabel(time.toDateTimeString());
}

void SliderLayout::setEndTime(int64_t ms) {
  SGTime time;
  time.setTimestamp(ms);
  setEndTimeLabel(time.toDateTimeString());
}

void SliderLayout::setStartTimeLabel(const std::string& text) { setTwoLineLabel(startLabel_, text); }

void SliderLayout::setEndTimeLabel(const std::string& text) { setTwoLineLabel(endLabel_, text); }

void SliderLayout::setTwoLineLabel(ui::Text* label, const std::string& text) {
  if (!label) return;
  std::vector<std::string> parts = SGTime::split(text, " ");
  if (parts.size() < 2) return;
  label->setString(parts[0] + "\n" + parts[1]);
}

void SliderLayout::addTickMark(int position) {
  if (marksDisabled_ || !track_) return;
  auto* mark = ui::Layout::create();
  mark->setName("tickMark");
  mark->setBackGroundColorType(BackGroundColorType::SOLID);
  mark->setBackGroundColor(Color3B::WHITE);
  mark->setBackGroundColorOpacity(255);
  mark->setContentSize(Size(kMarkLength * scale_, kMarkThickness * scale_));
  mark->setAnchorPoint(Vec2(0, 0.5f));
  // Standing up from the track.
  mark->setRotation(-90);
  mark->setPosition(Vec2(static_cast<float>(static_cast<double>(position) * trackWidth() / maximum_),
                         track_->getContentSize().height));
  track_->addChild(mark);
}

void SliderLayout::clearTickMarks() {
  marksDisabled_ = false;
  if (track_) track_->removeAllChildren();
}

// The bar with a margin above and below, or the ball as drawn; a hidden
// slider (a call hides it) takes nothing from the controls shown there.
bool SliderLayout::takesTouchAt(const Vec2& local) const {
  for (const Node* n = this; n; n = n->getParent()) {
    if (!n->isVisible()) return false;
  }
  const Size size = getContentSize();
  if (local.x >= 0 && local.x <= size.width && local.y >= -kTouchBelow && local.y <= size.height + kTouchAbove)
    return true;
  return ball_ && ball_->getBoundingBox().containsPoint(local);
}

// Clamped in double before the conversion: a touch far off the track must
// not overflow the integer.
int SliderLayout::valueAtX(float localX) const {
  double v = (static_cast<double>(localX) - trackX()) / trackWidth() * maximum_;
  v = std::clamp(v, 0.0, static_cast<double>(maximum_));
  return static_cast<int>(v);
}

void SliderLayout::onEnter() {
  ui::Layout::onEnter();
  if (listener_) return;  // bound to this node: it stays across re-entries
  listener_ = EventListenerTouchOneByOne::create();
  listener_->setSwallowTouches(true);
  listener_->onTouchBegan = [this](Touch* touch, Event*) {
    if (!takesTouchAt(convertToNodeSpace(touch->getLocation()))) return false;
    valueAtTouch_ = value_;
    return true;
  };
  listener_->onTouchMoved = [this](Touch* touch, Event*) {
    const float x = convertToNodeSpace(touch->getLocation()).x;
    const float previous = convertToNodeSpace(touch->getPreviousLocation()).x;
    if (!dragging_ && std::abs(static_cast<int>(x - previous)) < kDragStart) return;
    dragging_ = true;
    setValue(valueAtX(x));
    if (moved_) moved_(this);
  };
  listener_->onTouchEnded = [this](Touch* touch, Event*) {
    setValue(valueAtX(convertToNodeSpace(touch->getLocation()).x));
    if (ended_) ended_(this);
  };
  // A touch taken away (a dialog opening over the screen) is no seek: the
  // value goes back to where the touch found it.
  listener_->onTouchCancelled = [this](Touch*, Event*) { setValue(valueAtTouch_); };
  getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener_, this);
}
