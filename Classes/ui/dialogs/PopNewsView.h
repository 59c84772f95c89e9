// Announcement pop-up: title bar, the message in a scrolling list, and the
// answers OK, Later and "I have done already!". Owns its three callbacks;
// lives in the running scene as "PopListView". UI thread only.
#pragma once

#include <functional>
#include <string>

#include "cocos2d.h"

class PopNewsView : public cocos2d::ui::Layout {
 public:
  using Callback = std::function<void()>;

  static void show(const std::string& title, const std::string& content, const Callback& laterCallback,
                   const Callback& okCallback, const Callback& doneCallback);
  static PopNewsView* create(const std::string& title, const std::string& content, const Callback& laterCallback,
                             const Callback& okCallback, const Callback& doneCallback);
  bool init() override;
  void onEnter() override;
  void onExit() override;
  virtual void close();

  cocos2d::ui::ListView* listView = nullptr;
  cocos2d::ui::Text* titleText = nullptr;
  cocos2d::ui::Button* laterButton = nullptr;
  cocos2d::ui::Button* okButton = nullptr;
  cocos2d::ui::Button* doneButton = nullptr;

 private:
  void build(const std::string& title, const std::string& content, const Callback& later, const Callback& ok,
             const Callback& done);
  cocos2d::ui::Button* makeAnswer(const std::string& caption, Callback PopNewsView::*which);
  void answer(const Callback& callback);

  Callback laterCallback;
  Callback okCallback;
  Callback doneCallback;
  cocos2d::EventListenerTouchOneByOne* touchListener = nullptr;
};
