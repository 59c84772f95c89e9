// The list of the service's system messages: one row per message title;
// a tap shows the message in the news pop-up, whose answers are
// acknowledged to the server. Owns its rows and the messages of the last
// accepted reply; UI thread only.
#pragma once

#include <vector>

#include <json/value.h>

#include "cocos2d.h"
#include "core/bus/EventCustomDelegate.h"
#include "home/SystemMessage.h"
#include "ui/dialogs/AwaitedReply.h"
#include "ui/frame/BaseLayout.h"

class MessageView : public BaseLayout, public abm::EventCustomDelegate {
 public:
  // Autoreleased, at the window size; null when it cannot be built.
  static MessageView* create();
  bool init() override;
  void onEnter() override;
  void onExit() override;
  void onEvent(EventCustonServerFrame* frame) override;
  void onBack(cocos2d::Ref* sender) override;

  void buildRows(const Json::Value& reply);
  void onRowTapped(int index);

  cocos2d::ui::ListView* listView = nullptr;
  const std::vector<SystemMessage>& messages() const { return messages_; }

 protected:
  MessageView() = default;
  ~MessageView() override;

 private:
  std::vector<SystemMessage> messages_;
  AwaitedReply wait_;
};
