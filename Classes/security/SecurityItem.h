// One large square button of the security panel: an icon, an optional
// label (or two), and the arrow of the exit delay; blinks and arrow moves
// while a delay or the alarm runs. UI thread only.
#pragma once

#include <string>

#include "cocos2d.h"

class SecurityItem : public cocos2d::ui::Layout {
 public:
  static constexpr float kBlinkSeconds = 0.5f;  // each half of a blink, and each way of the arrow

  static SecurityItem* create(const cocos2d::Size& size, const cocos2d::Color4B& background, const std::string& icon,
                              const std::string& label, const std::string& secondLabel);

  void setIcon(const std::string& file);
  void setText(const std::string& text);
  void startBlink();
  // The arrow points out of the house when away, into it when staying.
  void startExitAnimation(bool away);
  void stopAnimation();
  void hideArrow();

  cocos2d::ui::ImageView* icon() const { return icon_; }
  cocos2d::ui::ImageView* arrow() const { return arrow_; }
  cocos2d::ui::Text* label() const { return label_; }

 protected:
  SecurityItem() = default;
  bool initItem(const cocos2d::Size& size, const cocos2d::Color4B& background, const std::string& icon,
                const std::string& label, const std::string& secondLabel);

 private:
  void blink(cocos2d::Node* node);

  cocos2d::ui::ImageView* icon_ = nullptr;
  cocos2d::ui::ImageView* arrow_ = nullptr;
  cocos2d::ui::Text* label_ = nullptr;
  cocos2d::ui::Text* secondLabel_ = nullptr;
};
