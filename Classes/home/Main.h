// The viewer's home screen (account mode 1). This is its least form: an
// empty layout of the asked size that listens on the event bus; the home
// screen's own content is built on it. UI thread only.
#pragma once

#include "cocos2d.h"
#include "core/bus/EventCustomDelegate.h"
#include "ui/CocosGUI.h"

class Main : public cocos2d::ui::Layout, public abm::EventCustomDelegate {
 public:
  // Autoreleased; null when its initialisation fails.
  static Main* create(const cocos2d::Size& size);

  virtual bool initWithSize(const cocos2d::Size& size);
  void onEnter() override;
  void onExit() override;
  void onEvent(EventCustonServerFrame* frame) override;

 protected:
  Main() = default;
  ~Main() override;
};
