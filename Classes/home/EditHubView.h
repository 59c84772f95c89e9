// The viewer's editor of one hub of the account: its name and siren, the
// cameras attached to it (a row opens that camera's settings), Save (the hub
// update: plain to the hub itself in viewer mode, to the server otherwise)
// and Delete after a confirm while no camera is attached. Only the answers
// to its own request, from whom it was sent to, are acted on. UI thread only.
#pragma once

#include <json/value.h>

#include "cocos2d.h"
#include "core/bus/EventCustomDelegate.h"
#include "core/session/HubInfo.h"
#include "ui/frame/BaseLayout.h"

class ItemPopEditBox;
class ItemSwitchButtonStd;

class EditHubView : public BaseLayout, public abm::EventCustomDelegate {
 public:
  static constexpr const char* kViewName = "EditHubView";

  // Autoreleased; null when its initialisation fails.
  static EditHubView* create(const cocos2d::Size& size, const HubInfo& hub);
  bool initWithHub(const cocos2d::Size& size, const HubInfo& hub);

  void onEnter() override;
  void onExit() override;
  void onBack(cocos2d::Ref* sender) override;
  void onEvent(EventCustonServerFrame* frame) override;

  void openCameraSettings(cocos2d::Ref* row);
  void deleteHub();
  void save();

  const HubInfo& hub() const { return hub_; }

 protected:
  EditHubView() = default;

 private:
  void buildRows();
  void send(int cmd, const Json::Value& body, int cryptMode, int target);
  void onSaveReply(const Json::Value& reply);
  void onDeleteReply(const Json::Value& reply);
  static void message(const std::string& text);

  cocos2d::Size size_;
  HubInfo hub_;
  cocos2d::ui::ListView* listView_ = nullptr;
  ItemPopEditBox* nameRow_ = nullptr;
  ItemSwitchButtonStd* sirenRow_ = nullptr;

  int pending_ = 0;        // the update (114) or delete (113) in flight
  int pendingSender_ = 0;  // who must answer it
  Json::Value sentBody_;
};
