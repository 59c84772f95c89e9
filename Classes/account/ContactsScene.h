// The "SETTINGS" screen: owns the rows of language, timezone, server region
// (admins), camera mode and logout; applies language and timezone when it is
// left, the region and the camera mode after a confirmation. UI thread only.
#pragma once

#include <string>

#include <json/value.h>

#include "cocos2d.h"
#include "core/bus/EventCustomDelegate.h"
#include "ui/frame/BaseLayout.h"

class SearchListView;
class UIEditCellButton;

class ContactsScene : public BaseLayout, public abm::EventCustomDelegate {
 public:
  static constexpr int kTimezoneListTag = 1000;

  static ContactsScene* create(const cocos2d::Size& size);
  bool initWithSize(const cocos2d::Size& size);

  void onEnter() override;
  void onExit() override;
  void onBack(cocos2d::Ref* sender) override;
  void onEvent(EventCustonServerFrame* frame) override;

  void saveSettings();
  void showTimezoneList();
  void checkRegion();
  void sendRegion();
  void confirmCameraMode();
  void switchToCameraMode();
  void logout();

  // The region's name as shown: the known ones in the UI language.
  static std::string regionText(const std::string& name);

  cocos2d::ui::ListView* rowList = nullptr;
  UIEditCellButton* timezoneRow = nullptr;
  UIEditCellButton* languageRow = nullptr;
  UIEditCellButton* regionRow = nullptr;

 private:
  void buildRows(const std::string& timezone);
  void addTimezoneRow(const std::string& timezone);
  void addLanguageRow();
  void addRegionRow();
  void addCameraModeRow();
  void addLogoutRow();
  void onModeReply(const Json::Value& reply);
  SearchListView* shownTimezoneList();

  cocos2d::Size viewSize;
  std::string receivedTimezone;  // what reply 53 said; sent back only when changed
};
