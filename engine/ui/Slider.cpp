/*
 * Turns a touch's horizontal position into a whole number from 0 to maxPercent_ and draws the bar,
 * its filled part and the ball from that number. The touch handlers go through percentAt and
 * setPercent to store percent_, then report through emit, and draw later reads percent_ back as a
 * fraction of the width. Images enter through load, which keeps one reference per slot, and the
 * bar image also feeds the widget's content size. Setting the percent from code takes the same
 * clamping path but reports nothing to the listener.
 */
#include "ui/Slider.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "base/Director.h"
#include "base/Touch.h"
#include "renderer/Renderer.h"
#include "renderer/Texture2D.h"
#include "renderer/TextureCache.h"

namespace cocos2d {
namespace ui {

// Adapting is on from the start, so the widget takes the bar image's size until scale-9 mode or a
// caller switches it off.
Slider::Slider() { ignoreSize_ = true; }

Slider::~Slider() {
  CC_SAFE_RELEASE(bar_);
  CC_SAFE_RELEASE(progress_);
  CC_SAFE_RELEASE(ball_);
  CC_SAFE_RELEASE(ballPressed_);
  CC_SAFE_RELEASE(ballDisabled_);
}

Slider* Slider::create() {
  auto* s = new (std::nothrow) Slider();
  if (s && s->init()) {
    s->autorelease();
    return s;
  }
  delete s;
  return nullptr;
}

Slider* Slider::create(const std::string& bar, const std::string& ball, TextureResType resType) {
  Slider* s = create();
  if (!s) return nullptr;
  s->loadBarTexture(bar, resType);
  s->loadSlidBallTextureNormal(ball, resType);
  return s;
}

bool Slider::init() {
  if (!Widget::init()) return false;
  // A Widget starts with no touch listener, so without this call the slider would draw but never
  // follow a finger.
  setTouchEnabled(true);
  return true;
}

void Slider::load(Texture2D** slot, const std::string& file) {
  Texture2D* tex = file.empty() ? nullptr : Director::getInstance()->getTextureCache()->addImage(file);
  // The new texture is retained before the old one is released, so loading the image already in
  // the slot can't free it in between. An empty name gives null, which clears the slot.
  CC_SAFE_RETAIN(tex);
  CC_SAFE_RELEASE(*slot);
  *slot = tex;
  Renderer::invalidate();
}

void Slider::loadBarTexture(const std::string& fileName, TextureResType) {
  load(&bar_, fileName);
  // Of the loaders only this one resizes the widget. The ball and the progress image are fitted to
  // the bar's size when drawn.
  updateContentSizeWithTextureSize(getVirtualRendererSize());
}

void Slider::loadProgressBarTexture(const std::string& fileName, TextureResType) { load(&progress_, fileName); }

void Slider::loadSlidBallTextures(const std::string& normal, const std::string& pressed, const std::string& disabled,
                                  TextureResType) {
  load(&ball_, normal);
  load(&ballPressed_, pressed);
  load(&ballDisabled_, disabled);
}

void Slider::loadSlidBallTextureNormal(const std::string& normal, TextureResType) { load(&ball_, normal); }
void Slider::loadSlidBallTexturePressed(const std::string& pressed, TextureResType) { load(&ballPressed_, pressed); }
void Slider::loadSlidBallTextureDisabled(const std::string& disabled, TextureResType) {
  load(&ballDisabled_, disabled);
}

void Slider::setScale9Enabled(bool enabled) {
  // Enabling twice must stop here: a second pass would save the false set by the first one, and
  // the earlier adapting mode could not be restored.
  if (scale9_ == enabled) return;
  scale9_ = enabled;
  if (enabled) {
    prevIgnoreSize_ = ignoreSize_;
    // A stretched bar needs a size of its own, so the widget stops following the texture's size
    // while scale-9 is on.
    ignoreContentAdaptWithSize(false);
  } else {
    ignoreContentAdaptWithSize(prevIgnoreSize_);
  }
}

void Slider::setPercent(int percent) {
  percent = std::clamp(percent, 0, maxPercent_);
  if (percent == percent_) return;
  percent_ = percent;
  Renderer::invalidate();
}

void Slider::setMaxPercent(int percent) {
  // The maximum stays at 1 or more, because draw divides by it and std::clamp needs an upper bound
  // not below 0. The stored percent is then clamped again: lowering the maximum from 100 to 50
  // turns 80 into 50.
  maxPercent_ = std::max(1, percent);
  setPercent(percent_);
}

Size Slider::getVirtualRendererSize() const { return bar_ ? bar_->getContentSize() : Size::ZERO; }

Size Slider::ballSize() const { return ball_ ? ball_->getContentSize() : Size::ZERO; }

int Slider::percentAt(const Vec2& worldPoint) const {
  float x = convertToNodeSpace(worldPoint).x;
  if (contentSize_.width <= 0) return 0;
  // Points beyond either end count as that end, and y plays no part. With a width of 300 and a
  // maximum of 100, x = 100 gives 33, x = 200 gives 67 and x = -10 gives 0.
  float k = std::clamp(x / contentSize_.width, 0.0f, 1.0f);
  return static_cast<int>(std::lround(k * static_cast<float>(maxPercent_)));
}

// The bar, widened at its ends and heightened to the ball, so a thin bar
// is still easy to hit.
bool Slider::hitTest(const Vec2& pt) const {
  Vec2 p = convertToNodeSpace(pt);
  Size b = ballSize();
  float h = std::max(contentSize_.height, b.height);
  // A 200 by 10 bar with a 30 by 40 ball gives x from -15 to 215 and y from -15 to 25. The half
  // ball at each end matches how far the ball overhangs there.
  Rect area(-b.width / 2, (contentSize_.height - h) / 2, contentSize_.width + b.width, h);
  return area.containsPoint(p);
}

void Slider::emit(EventType type) {
  if (!sliderCallback_) return;
  retain();
  // The copy keeps the function alive if the listener replaces itself while running, and the
  // retain above does the same for the slider.
  auto keep = sliderCallback_;
  keep(this, type);
  release();
}

bool Slider::onTouchBegan(Touch* touch, Event* event) {
  bool pass = Widget::onTouchBegan(touch, event);
  if (hitted_) {
    // The percent is stored before the report, so a listener handling the press already reads the
    // new value.
    setPercent(percentAt(touchBeganPosition_));
    emit(EventType::ON_SLIDEBALL_DOWN);
  }
  return pass;
}

void Slider::onTouchMoved(Touch* touch, Event* event) {
  touchMovePosition_ = touch->getLocation();
  // The base handler isn't called, so ancestors get no move events from a slider and the highlight
  // isn't tested again: the ball keeps its pressed image when the finger strays off the bar.
  setPercent(percentAt(touchMovePosition_));
  emit(EventType::ON_PERCENTAGE_CHANGED);
}

void Slider::onTouchEnded(Touch* touch, Event* event) {
  retain();
  Widget::onTouchEnded(touch, event);
  // The percent reported here is the one left by the last press or move; the end position isn't
  // converted.
  emit(EventType::ON_PERCENTAGE_CHANGED);
  emit(EventType::ON_SLIDEBALL_UP);
  release();
}

void Slider::onTouchCancelled(Touch* touch, Event* event) {
  retain();
  Widget::onTouchCancelled(touch, event);
  emit(EventType::ON_SLIDEBALL_CANCEL);
  release();
}

void Slider::draw(Renderer* renderer, const AffineTransform& transform, uint32_t flags) {
  Color4B tint(displayedColor_, displayedOpacity_);
  Rect box(0, 0, contentSize_.width, contentSize_.height);
  auto whole = [](Texture2D* t) {
    return Rect(0, 0, static_cast<float>(t->getPixelsWide()), static_cast<float>(t->getPixelsHigh()));
  };
  if (bar_) {
    if (scale9_) renderer->drawTexture9(bar_, capInsets_, transform, box, tint);
    else renderer->drawTexture(bar_, whole(bar_), transform, box, tint);
  }
  float k = static_cast<float>(percent_) / static_cast<float>(maxPercent_);
  if (progress_ && k > 0) {
    Rect done(0, 0, contentSize_.width * k, contentSize_.height);
    if (scale9_) {
      renderer->drawTexture9(progress_, capInsets_, transform, done, tint);
    } else {
      Rect src = whole(progress_);
      // The source is cut by the same fraction as the target, so the image is uncovered rather
      // than squeezed. At 25 of 100 on a 200 wide bar, the left quarter of the texture fills 50
      // units.
      src.size.width *= k;
      renderer->drawTexture(progress_, src, transform, done, tint);
    }
  }
  Texture2D* ball = ball_;
  // Disabled wins over pressed, and a state without its own image falls back to the normal ball.
  if (!enabled_ && ballDisabled_) ball = ballDisabled_;
  else if (highlight_ && ballPressed_) ball = ballPressed_;
  if (!ball) return;
  Size b = ball->getContentSize();
  // The ball's centre sits on the end of the filled part: at k = 0.25, width 200 and ball width 30
  // it spans 35 to 65.
  Rect at(contentSize_.width * k - b.width / 2, (contentSize_.height - b.height) / 2, b.width, b.height);
  renderer->drawTexture(ball, whole(ball), transform, at, tint);
}

std::string Slider::getDescription() const { return "<Slider | Name = " + name_ + ">"; }

}  // namespace ui
}  // namespace cocos2d
