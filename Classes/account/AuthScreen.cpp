/*
 * Joins a code screen to the event bus while it is on stage and routes one awaited reply to the
 * derived class. A request goes out through sendAndAwait(), which arms awaited_; onEvent() then
 * drops frames until the matching reply arrives and passes its command and body to onReply().
 * There acceptReply() can part success from refusal, while onBack() ends the session before it
 * shows the login screen.
 */
#include "account/AuthScreen.h"

#include "core/base/AppValues.h"
#include "core/base/JsonFields.h"
#include "core/base/JsonText.h"
#include "core/bus/EventCustonListenerManager.h"
#include "core/bus/EventCustonServerFrame.h"
#include "core/link/GatewayFrame.h"
#include "core/session/ServerChangeMgr.h"
#include "core/session/SessionLogout.h"
#include "ui/base/LayoutValues.h"
#include "ui/dialogs/PopListView.h"
#include "ui/frame/GlobalMethod.h"
#include "ui/texts/LanguageManager.h"
#include "ui/widgets/TopBar.h"

namespace {

constexpr int kTextNoConnection = 611;

}  // namespace

// Covers a screen destroyed without a last onExit(), so the bus is not left with a pointer to it.
AuthScreen::~AuthScreen() { abm::EventCustonListenerManager::getInstance()->removeListener(this); }

void AuthScreen::onEnter() {
  cocos2d::ui::Layout::onEnter();
  abm::EventCustonListenerManager::getInstance()->addListener(this);
}

void AuthScreen::onExit() {
  cocos2d::ui::Layout::onExit();
  abm::EventCustonListenerManager::getInstance()->removeListener(this);
}

// A link error ends the wait inside take() but is not kArrived, so onReply() does not hear of it.
void AuthScreen::onEvent(EventCustonServerFrame* frame) {
  // Pushes and other screens' replies must not uncover the buttons early.
  if (awaited_.take(frame) != AwaitedReply::Outcome::kArrived) return;
  onReply(frame->getCmd(), frame->getBody());
}

void AuthScreen::onBack() {
  logoutAndReset();
  GlobalMethod::getInstance()->goToLogin();
}

cocos2d::Size AuthScreen::addBackgroundAndTitle(int titleText) {
  const cocos2d::Size size = cocos2d::Director::getInstance()->getWinSize();
  setContentSize(size);
  auto* background = cocos2d::ui::ImageView::create(backgroundImage);
  background->setPosition(cocos2d::Vec2(size.width / 2, size.height / 2));
  addChild(background);

  TopBar* bar = TopBar::createWithTitle(getLangString(titleText));
  bar->setName("topBar");
  bar->setPosition(cocos2d::Vec2(0, size.height - topBarHeight - statusBarHeight));
  addChild(bar);
  auto* back = cocos2d::ui::Button::create("pub_back.png");
  back->setName("back");
  back->addClickEventListener([this](cocos2d::Ref*) { onBack(); });
  bar->setLeftButton(back, 0, 0);
  return size;
}

// True means queued, not yet answered; the outcome comes later through onReply().
bool AuthScreen::sendAndAwait(uint8_t cmd, const Json::Value& body) {
  ServerChangeMgr* queue = ServerChangeMgr::getInstance();
  if (!queue->addRequest(cmd, 0, jsonToString(body), GatewayFrame::kModeAes, GatewayFrame::kServerAddrId)) {
    showMessage(getLangString(kTextNoConnection));
    return false;
  }
  // Armed only after the queue took the request, since a refused one would bring no reply to end
  // the wait.
  awaited_.waitFor(cmd);
  return true;
}

bool AuthScreen::acceptReply(const Json::Value& reply) {
  if (jsonfields::isStatusOk(reply)) return true;
  showMessage(jsonfields::getText(reply, "message"));
  return false;
}

void AuthScreen::showMessage(const std::string& message) { PopListView::showMessage(message, "", nullptr); }
