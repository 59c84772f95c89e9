/*
 * Shows the system messages as a list fetched from the server each time the view is entered.
 * init() builds the fixed frame, and onEnter() registers for frames, sends the "list" request and
 * starts the wait. onEvent() filters what comes in and passes an accepted reply to buildRows(),
 * which fills messages_ and the rows together. A tapped row carries an index into messages_, so
 * the two must be replaced as a pair.
 */
#include "home/MessageView.h"

#include "core/base/AppValues.h"
#include "core/base/FrameCmd.h"
#include "core/base/JsonFields.h"
#include "core/base/JsonText.h"
#include "core/bus/EventCustonListenerManager.h"
#include "core/bus/EventCustonServerFrame.h"
#include "core/link/GatewayFrame.h"
#include "core/session/ServerChangeMgr.h"
#include "ui/base/LayoutValues.h"
#include "ui/base/UITemplateLayout.h"
#include "ui/dialogs/PopListView.h"
#include "ui/frame/GlobalMethod.h"
#include "ui/lists/UIEditCellButton.h"
#include "ui/texts/LanguageManager.h"
#include "ui/widgets/TopBar.h"

namespace {

constexpr int kTextMessagesTitle = 46;
constexpr int kTextCannotLoad = 611;  // "Cannot connect to server. Please try again Later!"
constexpr float kMessageRowHeight = 100;
constexpr int kRowFontSize = 32;

}  // namespace

MessageView* MessageView::create() {
  auto* view = new (std::nothrow) MessageView();
  if (view && view->init()) {
    view->autorelease();
    return view;
  }
  delete view;
  return nullptr;
}

// Removes the registration here too, so that the manager keeps no pointer to a view destroyed
// without onExit() having run.
MessageView::~MessageView() { abm::EventCustonListenerManager::getInstance()->removeListener(this); }

bool MessageView::init() {
  if (!BaseLayout::init()) return false;
  cocos2d::Size size(screenWidth, screenHeight);
  setContentSize(size);
  setName("MessageView");
  auto* background = cocos2d::ui::ImageView::create(backgroundImage);
  background->setPosition(cocos2d::Vec2(size.width / 2, size.height / 2));
  addChild(background, -1);

  topBar = TopBar::createWithTitle(getLangString(kTextMessagesTitle));
  topBar->setContentSize(cocos2d::Size(size.width, topBarHeight));
  // The bar's lower edge lies exactly at the list's height, so the two meet without overlapping:
  // with a height of 1000, a bar of 90 and a status bar of 30, both values are 880.
  topBar->setPosition(cocos2d::Vec2(0, size.height - topBarHeight - statusBarHeight));
  addChild(topBar, 100);
  auto* back = cocos2d::ui::Button::create("pub_back.png");
  back->setName("back");
  back->addClickEventListener([this](cocos2d::Ref* sender) { onBack(sender); });
  topBar->setLeftButton(back);

  listView = cocos2d::ui::ListView::create();
  listView->setName("List");
  listView->setDirection(cocos2d::ui::ScrollView::Direction::VERTICAL);
  listView->setContentSize(cocos2d::Size(size.width, size.height - topBarHeight - statusBarHeight));
  listView->setPosition(cocos2d::Vec2::ZERO);
  addChild(listView);
  return true;
}

void MessageView::onEnter() {
  BaseLayout::onEnter();
  // Registered before the request goes out, so that the reply cannot arrive unheard.
  abm::EventCustonListenerManager::getInstance()->addListener(this);
  Json::Value body(Json::objectValue);
  body["type"] = "list";
  ServerChangeMgr::getInstance()->addRequest(FRAME_CMD_SYSTEM_MESSAGE, FRAME_CMD_REQ, jsonToString(body),
                                             GatewayFrame::kModeRsa, GatewayFrame::kServerAddrId);
  wait_.waitFor(FRAME_CMD_SYSTEM_MESSAGE);
}

void MessageView::onExit() {
  abm::EventCustonListenerManager::getInstance()->removeListener(this);
  BaseLayout::onExit();
}

void MessageView::onEvent(EventCustonServerFrame* frame) {
  if (!frame || frame->getSender() != GatewayFrame::kServerAddrId) return;
  // The home screen's "latest" question shares the command: its answer is
  // not this list and must neither fill nor uncover it.
  Json::Value reply;
  // Checked ahead of take(), so a "latest" answer returns while the wait for the list is still
  // untouched. For frames that are no reply to this command, reply stays a null value.
  if (AwaitedReply::isReplyOf(frame, FRAME_CMD_SYSTEM_MESSAGE)) {
    reply = stringToJson(frame->getBody());
    if (jsonfields::getText(reply, "type") == "latest") return;
  }
  // Only an arrived reply goes further; a pending wait or a link error returns with the rows left
  // as they are.
  switch (wait_.take(frame)) {
    case AwaitedReply::Outcome::kPending:
    case AwaitedReply::Outcome::kLinkError: return;
    case AwaitedReply::Outcome::kArrived: break;
  }
  if (jsonfields::isStatusOk(reply) && jsonfields::getText(reply, "type") == "list") {
    buildRows(reply);
    return;
  }
  // A refusal is known at once: say so now rather than after the overlay's
  // two minutes.
  std::string message = jsonfields::getText(reply, "message");
  // Also reached when the status is fine but the type is not "list". The server's own text is
  // preferred, and the general one stands in when it is empty.
  PopListView::showMessage(message.empty() ? getLangString(kTextCannotLoad) : message, "", nullptr);
}

void MessageView::buildRows(const Json::Value& reply) {
  // The old rows go before messages_ changes, since their callbacks hold indexes into the previous
  // list.
  listView->removeAllItems();
  messages_ = SystemMessage::listFrom(reply);
  float width = getContentSize().width;
  for (size_t i = 0; i < messages_.size(); ++i) {
    std::string title =
        UITemplateLayout::ellipsizeText(messages_[i].title, "fonts/arial.ttf", kRowFontSize, screenWidth * 0.8f);
    UIEditCellButton* row =
        UIEditCellButton::createStyle3(cocos2d::Size(width, kMessageRowHeight), title, "", nullptr, false);
    if (!row) continue;
    row->setName("message");
    // Captured from the message's position, not the row's. If the second of three rows cannot be
    // built and is skipped, the third still opens message 2, counted from zero.
    int index = static_cast<int>(i);
    row->setClickCallback([this, index](cocos2d::Ref*) { onRowTapped(index); });
    listView->pushBackCustomItem(row);
  }
  listView->refreshView();
}

void MessageView::onRowTapped(int index) {
  // An index outside the current messages is ignored; the sign is tested before the cast to an
  // unsigned type.
  if (index < 0 || static_cast<size_t>(index) >= messages_.size()) return;
  showSystemMessagePopup(messages_[index]);
}

void MessageView::onBack(cocos2d::Ref*) { GlobalMethod::getInstance()->showMain(); }
