/*
 * Builds the forgotten-password form, sends the typed address to the server and shows the outcome
 * in a message box. createScene makes the layer and then calls initView, because init records the
 * design size but adds no widgets. The layer listens for gateway frames between onEnter and
 * onExit. submit raises the loading overlay and sends the request; onEvent takes the overlay down
 * when the matching reply arrives. A good reply leads back to the login screen, a refused one
 * leaves the form in place.
 */
#include "account/SendEmail.h"

#include "account/LoginScene.h"
#include "account/RegisterScene.h"
#include "core/base/FrameCmd.h"
#include "core/base/JsonFields.h"
#include "core/base/JsonText.h"
#include "core/bus/EventCustonListenerManager.h"
#include "core/bus/EventCustonServerFrame.h"
#include "core/link/GatewayFrame.h"
#include "core/link/GatewayLinkPort.h"
#include "ui/base/LayoutValues.h"
#include "ui/dialogs/AwaitedReply.h"
#include "ui/dialogs/LoadingLayer.h"
#include "ui/dialogs/PopListView.h"
#include "ui/frame/GlobalMethod.h"
#include "ui/texts/CommonTextIds.h"
#include "ui/texts/LanguageManager.h"
#include "ui/widgets/TopBar.h"

namespace {

constexpr int kTextSendEmailTitle = 8;
constexpr int kTextPrompt = 134;
constexpr int kTextPlaceholder = 135;
constexpr int kTextMailSent = 136;

}  // namespace

cocos2d::Scene* SendEmail::createScene() {
  cocos2d::Scene* scene = cocos2d::Scene::create();
  SendEmail* layer = SendEmail::create();
  if (layer) {
    layer->initView();
    scene->addChild(layer);
  }
  return scene;
}

bool SendEmail::init() {
  if (!cocos2d::ui::Layout::init()) return false;
  setName("SendEmail");
  viewSize_ = designSize;
  emailBox_ = nullptr;
  return true;
}

void SendEmail::onEnter() {
  cocos2d::ui::Layout::onEnter();
  abm::EventCustonListenerManager::getInstance()->addListener(this);
}

void SendEmail::onExit() {
  cocos2d::ui::Layout::onExit();
  abm::EventCustonListenerManager::getInstance()->removeListener(this);
}

void SendEmail::initView() {
  // Clearing first lets initView run again without stacking a second set of widgets; emailBox_ is
  // assigned anew below.
  removeAllChildren();
  const cocos2d::Size& size = viewSize_;
  setContentSize(size);
  auto* background = cocos2d::ui::ImageView::create(backgroundImage);
  background->setContentSize(size);
  // An ImageView otherwise keeps its texture's own size; turning that off makes it stretch to the
  // size set above.
  background->ignoreContentAdaptWithSize(false);
  background->setPosition(cocos2d::Vec2(size.width / 2, size.height / 2));
  addChild(background, -1);

  TopBar* bar = TopBar::createWithTitle(getLangString(kTextSendEmailTitle));
  bar->setName("topBar");
  bar->setPosition(cocos2d::Vec2(0, size.height - topBarHeight));
  auto* back = cocos2d::ui::Button::create("pub_back.png");
  back->setName("back");
  back->addClickEventListener([](cocos2d::Ref*) { GlobalMethod::getInstance()->goToLogin(); });
  bar->setLeftButton(back);
  addChild(bar);

  emailBox_ = LoginScene::createEditBox(getLangString(kTextPlaceholder), false);
  emailBox_->setName("email");
  emailBox_->setPosition(cocos2d::Vec2(size.width / 2, size.height / 2));
  addChild(emailBox_);
  cocos2d::Size box = emailBox_->getContentSize();

  cocos2d::ui::Layout* prompt = RegisterScene::createPromptLabel(getLangString(kTextPrompt), cocos2d::Size(box.width, 80));
  prompt->setName("prompt");
  prompt->setAnchorPoint(cocos2d::Vec2(0.5f, 0));
  // The bottom edge lies half the box's height plus 60 above the screen's middle: for a box 80
  // high that is 40 + 60 = 100.
  prompt->setPosition(cocos2d::Vec2(size.width / 2, size.height / 2 + box.height / 2 + 60));
  addChild(prompt);

  auto* button = cocos2d::ui::Button::create("Login_Submit_button.png");
  button->setName("submit");
  button->setTitleText(getLangString(kTextSubmit));
  button->setTitleFontName(uiFontName);
  button->setTitleFontSize(32);
  cocos2d::Size b = button->getContentSize();
  // Right edge of a box centred on the screen: width 640 and box 540 give 640 - 50 = 590, so a
  // button 200 wide is centred at 490 and ends flush with the box.
  float right = size.width - (size.width - box.width) / 2;
  button->setPosition(cocos2d::Vec2(right - b.width / 2, 190 * heightScale + b.height / 2));
  button->addClickEventListener([this](cocos2d::Ref* sender) { submit(sender); });
  addChild(button);
}

void SendEmail::submit(cocos2d::Ref*) {
  // There is no box until initView has run.
  if (!emailBox_) return;
  Json::Value body(Json::objectValue);
  body["email"] = emailBox_->getText();
  LoadingLayer::show(false, true, kOverlaySeconds);
  if (!GatewayLinkPort::get()->sendFrame(FRAME_CMD_USER_FORGOT_PASSWORD, 0, jsonToString(body),
                                         GatewayFrame::kModeRsa, GatewayFrame::kServerAddrId)) {
    // Nothing was sent, so no answer can come: say so now instead of after
    // the overlay's two minutes.
    LoadingLayer::hide();
    PopListView::showMessage(getLangString(kTextCannotConnect), "", nullptr);
  }
}

void SendEmail::onEvent(EventCustonServerFrame* frame) {
  // Frames for other commands reach this listener too, so they are dropped before the overlay is
  // touched.
  if (!AwaitedReply::isReplyOf(frame, FRAME_CMD_USER_FORGOT_PASSWORD)) return;
  LoadingLayer::hide();
  Json::Value reply = stringToJson(frame->getBody());
  if (jsonfields::isStatusOk(reply)) {
    // The move to the login screen hangs on the message box, so the user gets to read the
    // confirmation first.
    PopListView::showMessage(getLangString(kTextMailSent), "",
                             [](cocos2d::Ref*) { GlobalMethod::getInstance()->goToLogin(); });
    return;
  }
  PopListView::showMessage(jsonfields::getText(reply, "message"), "", nullptr);
}
