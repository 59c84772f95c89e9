// The "loading" overlay of a wait for a reply: spinner, touch blocking and
// the time-out that ends the wait. UI thread only.
#pragma once

#include "cocos2d.h"

class LoadingLayer : public cocos2d::ui::Layout {
 public:
  static LoadingLayer* create();
  // Covers the running scene; an overlay already shown there is reused
  // (its clock restarts and it takes these settings), so one hide always
  // uncovers the screen.
  static void show(bool noTimeoutMessage, bool removeOnTimeout, int timeoutSeconds);
  static void hide();

  bool init() override;
  void onEnter() override;
  void onExit() override;
  void update(float delta) override;

  void setNoTimeoutMessage() { noTimeoutMessage = true; }
  void setRemoveOnTimeout(bool remove) { removeOnTimeout = remove; }

  bool modal = true;  // false lets touches through to the widgets beneath

 private:
  void restart(bool noMessage, bool removeAtTimeout, int timeoutSeconds);

  cocos2d::ui::ImageView* spinner = nullptr;
  float elapsed = 0;
  float timeout = 15;
  bool noTimeoutMessage = false;
  bool removeOnTimeout = true;
};
