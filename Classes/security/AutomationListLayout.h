// What the scene list and the trigger list share: the title bar with its
// back button over the list, a request sent with the "cannot connect"
// message when the queue refuses it and its reply awaited under the
// overlay, the server's failure message, and the manage row (a name, an
// edit and a delete button). UI thread only.
#pragma once

#include <functional>
#include <set>
#include <string>

#include <json/value.h>

#include "cocos2d.h"
#include "core/bus/EventCustomDelegate.h"
#include "ui/dialogs/AwaitedReply.h"
#include "ui/frame/BaseLayout.h"

class AutomationListLayout : public BaseLayout, public abm::EventCustomDelegate {
 public:
  static constexpr float kRowHeight = 100;

  // A manage-mode row: the name, an edit and a delete button; a mark after
  // the name when given.
  using RowAction = std::function<void(int id)>;
  static cocos2d::ui::Layout* createRow(float width, const std::string& name, int id, const RowAction& edit,
                                        const RowAction& remove, const std::string& mark = "");

  void onEnter() override;
  void onExit() override;
  void onBack(cocos2d::Ref* sender) override;

 protected:
  AutomationListLayout() = default;
  bool initList(const cocos2d::Size& size, const char* viewName, int titleText);
  // Queues the request; false, with the message shown, when the queue
  // refuses it. wait: the screen's overlay stays up until its reply; the
  // wait ends with the overlay's time-out.
  bool send(int cmd, const std::string& body, bool wait);
  // The command whose reply this frame is: the awaited one, or a success
  // for a request of this screen whose wait ended before it came (0: none,
  // or not it).
  int arrivedReply(EventCustonServerFrame* frame);
  static void showFailure(const Json::Value& reply);
  static void showMessage(const std::string& text);

  cocos2d::Size size_;
  cocos2d::ui::ListView* list_ = nullptr;
  AwaitedReply wait_;

 private:
  int lateSuccess(EventCustonServerFrame* frame);

  // Commands this screen waited for whose reply has not come.
  std::set<int> unanswered_;
};
