// A horizontal slider: bar, progress bar and ball images; the percent
// follows the touch and each step is reported. UI thread.
#pragma once

#include <functional>
#include <string>

#include "math/Rect.h"
#include "ui/Widget.h"

namespace cocos2d {

class Texture2D;

namespace ui {

class Slider : public Widget {
 public:
  // ON_PERCENTAGE_CHANGED comes with each move and once more on release, even when the number is
  // the same as before. A press reports only ON_SLIDEBALL_DOWN, though it may change the percent
  // too.
  enum class EventType { ON_PERCENTAGE_CHANGED, ON_SLIDEBALL_DOWN, ON_SLIDEBALL_UP, ON_SLIDEBALL_CANCEL };
  using ccSliderCallback = std::function<void(Ref*, EventType)>;

  static Slider* create();
  static Slider* create(const std::string& barTextureName, const std::string& normalBallTextureName,
                        TextureResType resType = TextureResType::LOCAL);
  bool init() override;
  ~Slider() override;

  void loadBarTexture(const std::string& fileName, TextureResType resType = TextureResType::LOCAL);
  void loadProgressBarTexture(const std::string& fileName, TextureResType resType = TextureResType::LOCAL);
  // Replaces all three ball images, so leaving out pressed or disabled clears an image loaded
  // earlier. The single loaders below touch just their own slot.
  void loadSlidBallTextures(const std::string& normal, const std::string& pressed = "",
                            const std::string& disabled = "", TextureResType texType = TextureResType::LOCAL);
  void loadSlidBallTextureNormal(const std::string& normal, TextureResType resType = TextureResType::LOCAL);
  void loadSlidBallTexturePressed(const std::string& pressed, TextureResType resType = TextureResType::LOCAL);
  void loadSlidBallTextureDisabled(const std::string& disabled, TextureResType resType = TextureResType::LOCAL);
  void setScale9Enabled(bool enabled);
  bool isScale9Enabled() const { return scale9_; }
  // This setter and the two after it write the same rectangle, so the last call decides the insets
  // for both the bar and the progress image. They matter only in scale-9 mode.
  void setCapInsets(const Rect& capInsets) { capInsets_ = capInsets; }
  void setCapInsetsBarRenderer(const Rect& capInsets) { capInsets_ = capInsets; }
  void setCapInsetProgressBarRenderer(const Rect& capInsets) { capInsets_ = capInsets; }

  void setPercent(int percent);
  int getPercent() const { return percent_; }
  void setMaxPercent(int percent);
  int getMaxPercent() const { return maxPercent_; }
  // Holds one listener; a new one replaces the old.
  void addEventListener(const ccSliderCallback& callback) { sliderCallback_ = callback; }

  // Takes a world point and also decides whether a press starts, since Widget::onTouchBegan calls
  // it.
  bool hitTest(const Vec2& pt) const override;
  bool onTouchBegan(Touch* touch, Event* event) override;
  void onTouchMoved(Touch* touch, Event* event) override;
  void onTouchEnded(Touch* touch, Event* event) override;
  void onTouchCancelled(Touch* touch, Event* event) override;

  Size getVirtualRendererSize() const override;
  void draw(Renderer* renderer, const AffineTransform& transform, uint32_t flags) override;
  std::string getDescription() const override;

 protected:
  Slider();
  // Puts the named image into the given slot and drops the slot's former reference; slot must
  // point at one of the texture members below.
  void load(Texture2D** slot, const std::string& file);
  int percentAt(const Vec2& worldPoint) const;
  Size ballSize() const;
  void emit(EventType type);

  Texture2D* bar_ = nullptr;  // one reference each
  Texture2D* progress_ = nullptr;
  Texture2D* ball_ = nullptr;
  Texture2D* ballPressed_ = nullptr;
  Texture2D* ballDisabled_ = nullptr;
  bool scale9_ = false;
  // The adapting mode in force before scale-9 was enabled, put back when it is disabled.
  bool prevIgnoreSize_ = true;
  Rect capInsets_;
  // Stays within 0 and maxPercent_; write it through setPercent to keep that true.
  int percent_ = 0;
  // At least 1, as it is a divisor when drawing.
  int maxPercent_ = 100;
  ccSliderCallback sliderCallback_;
};

}  // namespace ui
}  // namespace cocos2d
