// The account's cloud-storage screen: where the account's recordings are
// kept (the recording target and its region) as the session store has them
// after the login. In viewer mode it is the main content and goes back to
// the home; in camera and hub mode it has a scene of its own and goes back
// to the screen that opened it. UI thread only.
#pragma once

#include <string>

#include "cocos2d.h"
#include "ui/frame/BaseLayout.h"

class CloudStorage : public BaseLayout {
 public:
  static constexpr const char* kViewName = "CloudStorage";
  static constexpr const char* kModuleName = "Cloud Storage";

  // Autoreleased; null when its initialisation fails.
  static CloudStorage* create(const cocos2d::Size& size);
  bool initWithSize(const cocos2d::Size& size);

  // The screen back goes to when this one has a scene of its own; held
  // until this screen goes.
  void setParentLayout(cocos2d::Node* layout);

  void onBack(cocos2d::Ref* sender) override;

  // What the rows show, from the session store.
  static std::string targetText();
  static std::string regionText();

 protected:
  CloudStorage() = default;
  ~CloudStorage() override;

 private:
  cocos2d::Node* parentLayout_ = nullptr;
};
