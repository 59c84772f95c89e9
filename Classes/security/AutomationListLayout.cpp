/*
 * Builds the common frame of a list screen and keeps the account of what it has asked the server.
 * A subclass calls initList once, then send for each request, and passes incoming frames to
 * arrivedReply. A request sent with a wait stands in two places: wait_, which drives the overlay,
 * and unanswered_, which outlives it. The screen listens for frames between onEnter and onExit.
 */
#include "security/AutomationListLayout.h"

#include "core/base/FrameCmd.h"
#include "core/base/JsonFields.h"
#include "core/base/JsonText.h"
#include "core/bus/EventCustonServerFrame.h"
#include "core/bus/EventCustonListenerManager.h"
#include "core/link/GatewayFrame.h"
#include "core/session/ServerChangeMgr.h"
#include "ui/base/LayoutValues.h"
#include "ui/base/UITemplateLayout.h"
#include "ui/dialogs/PopListView.h"
#include "ui/frame/GlobalMethod.h"
#include "ui/frame/PageFrame.h"
#include "ui/texts/CommonTextIds.h"
#include "ui/texts/LanguageManager.h"
#include "ui/widgets/TopBar.h"

bool AutomationListLayout::initList(const cocos2d::Size& size, const char* viewName, int titleText) {
  if (!BaseLayout::init()) return false;
  size_ = size;
  setContentSize(size);
  setViewName(viewName);
  setName(viewName);
  // topBar has to be set before the back button is attached to it on the next line.
  topBar = PageFrame::addTitleBar(this, size, getLangString(titleText));
  PageFrame::addBackButton(topBar, [] { GlobalMethod::getInstance()->showMain(); });
  list_ = PageFrame::addList(this, size);
  return true;
}

void AutomationListLayout::onEnter() {
  BaseLayout::onEnter();
  abm::EventCustonListenerManager::getInstance()->addListener(this);
}

void AutomationListLayout::onExit() {
  BaseLayout::onExit();
  abm::EventCustonListenerManager::getInstance()->removeListener(this);
}

void AutomationListLayout::onBack(cocos2d::Ref*) { GlobalMethod::getInstance()->showMain(); }

bool AutomationListLayout::send(int cmd, const std::string& body, bool wait) {
  // The queue takes the command as one byte, so cmd must lie in 0..255.
  if (!ServerChangeMgr::getInstance()->addRequest(static_cast<uint8_t>(cmd), FRAME_CMD_REQ, body,
                                                  GatewayFrame::kModeAes, GatewayFrame::kServerAddrId)) {
    showMessage(getLangString(kTextCannotConnect));
    return false;
  }
  // The wait ends with its overlay, so the buttons work again; its reply
  // may still come (lateSuccess).
  if (!wait) return true;
  // Reached only once the queue has accepted the request; a refused one would have no reply to
  // wait for.
  wait_.waitFor(cmd, this);
  // A set holds a command once, so two unanswered requests with the same command are cleared by a
  // single reply.
  unanswered_.insert(cmd);
  return true;
}

int AutomationListLayout::arrivedReply(EventCustonServerFrame* frame) {
  // Read before take, so that the command can still be erased and returned whatever take does to
  // the wait.
  const int awaited = wait_.command();
  if (awaited != 0 && wait_.take(frame) == AwaitedReply::Outcome::kArrived) {
    unanswered_.erase(awaited);
    // Returned for a failure reply too: the caller has to check the status itself, unlike after
    // lateSuccess, which lets successes through only.
    return awaited;
  }
  return lateSuccess(frame);
}

// A success that comes after the overlay gave up still holds (the entry is
// gone, the scene ran), and the boxes that screen held go with it if the
// reply replaces it. A late failure tells nothing the overlay's notice did
// not, so it is dropped.
int AutomationListLayout::lateSuccess(EventCustonServerFrame* frame) {
  for (int cmd : unanswered_) {
    if (!AwaitedReply::isReplyOf(frame, cmd)) continue;
    // cmd is a copy and the loop is left on the next line, so the iterator that this erase
    // invalidates is not used again.
    unanswered_.erase(cmd);
    return jsonfields::isStatusOk(stringToJson(frame->getBody())) ? cmd : 0;
  }
  return 0;
}

void AutomationListLayout::showMessage(const std::string& text) { PopListView::showMessage(text, "", nullptr); }

void AutomationListLayout::showFailure(const Json::Value& reply) {
  std::string message = jsonfields::getText(reply, "message");
  showMessage(message.empty() ? getLangString(kTextSomethingWrong) : message);
}

cocos2d::ui::Layout* AutomationListLayout::createRow(float width, const std::string& name, int id,
                                                     const RowAction& edit, const RowAction& remove,
                                                     const std::string& mark) {
  auto* row = cocos2d::ui::Layout::create();
  row->setContentSize(cocos2d::Size(width, kRowHeight));
  row->setTag(id);
  row->setName("row" + std::to_string(id));
  auto* title = cocos2d::ui::Text::create(mark.empty() ? name : name + " " + mark, "fonts/arial.ttf", 32);
  title->setColor(whiteColor3);
  title->setAnchorPoint(cocos2d::Vec2(0, 0.5f));
  title->setPosition(cocos2d::Vec2(30, kRowHeight / 2));
  title->setName("name");
  row->addChild(title);
  auto addButton = [row, width, id](const char* image, const char* name, float at, const RowAction& action) {
    auto* button = cocos2d::ui::Button::create(image);
    button->setName(name);
    button->setAnchorPoint(cocos2d::Vec2(1, 0.5f));
    button->setPosition(cocos2d::Vec2(width * at, kRowHeight / 2));
    // The listener copies action and id, because the references passed to createRow are gone by
    // the time of a click.
    button->addClickEventListener([action, id](cocos2d::Ref*) {
      if (action) action(id);
    });
    row->addChild(button);
  };
  // Positions are shares of the width with the anchor at the right edge: in a row 1000 wide the
  // edit button ends at 800 and the delete button at 900.
  addButton("zwave_device_bt_settings.png", "edit", 0.8f, edit);
  addButton("zwave_device_bt_delete.png", "delete", 0.9f, remove);
  row->addChild(UITemplateLayout::createLine(cocos2d::Size(width, 1), cocos2d::Color3B::WHITE, 100, 30));
  return row;
}
