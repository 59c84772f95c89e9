#include "account/RegisterScene.h"

#include "account/LoginCompletion.h"
#include "account/LoginScene.h"
#include "account/SignUpRequests.h"
#include "core/base/AppValues.h"
#include "core/base/FrameCmd.h"
#include "core/base/JsonFields.h"
#include "core/base/JsonText.h"
#include "core/bus/EventCustonListenerManager.h"
#include "core/bus/EventCustonServerFrame.h"
#include "core/link/GatewayFrame.h"
#include "core/session/AccountData.h"
#include "core/session/SessionLogout.h"
#include "ui/GlobalMethod.h"
#include "ui/LanguageManager.h"
#include "ui/LayoutValues.h"
#include "ui/LoadingLayer.h"
#include "ui/PopListView.h"
#include "ui/TopBar.h"

namespace {

constexpr int kTextSubmit = 1;
constexpr int kTextNext = 2;
constexpr int kTextPassword = 7;
constexpr int kTextEmail = 9;
constexpr int kTextAlert = 11;
constexpr int kTextModeError = 127;
constexpr int kTextTitle = 137;
constexpr int kTextIncomplete = 138;
constexpr int kTextBadEmail = 139;
constexpr int kTextWeakPassword = 140;
constexpr int kTextEmailAgain = 141;
constexpr int kTextEmailCheck = 142;
constexpr int kTextMismatch = 143;
constexpr int kTextRegistered = 144;
constexpr const char* kFont = "fonts/arial.ttf";

float boxWidth() {
  auto* image = cocos2d::ui::ImageView::create("login_input_box.png");
  return image ? image->getContentSize().width : designSize.width * 0.8f;
}

}  // namespace

cocos2d::Scene* RegisterScene::createScene() {
  cocos2d::Scene* scene = cocos2d::Scene::create();
  RegisterScene* layer = RegisterScene::create();
  if (layer) {
    layer->showStep(kForm);
    scene->addChild(layer);
  }
  return scene;
}

bool RegisterScene::init() {
  if (!BaseLayout::init()) return false;
  setName("RegisterScene");
  setContentSize(designSize);
  storedEmail_.clear();
  storedPassword_.clear();
  emailBox_ = nullptr;
  emailCheckBox_ = nullptr;
  passwordBox_ = nullptr;
  return true;
}

void RegisterScene::onEnter() {
  BaseLayout::onEnter();
  abm::EventCustonListenerManager::getInstance()->addListener(this);
}

void RegisterScene::onExit() {
  BaseLayout::onExit();
  abm::EventCustonListenerManager::getInstance()->removeListener(this);
}

cocos2d::ui::Layout* RegisterScene::createPromptLabel(const std::string& text, const cocos2d::Size& size) {
  auto* panel = cocos2d::ui::Layout::create();
  panel->setContentSize(size);
  auto* label = cocos2d::ui::Text::create(text, kFont, 24);
  label->setName("text");
  label->setTextColor(cocos2d::Color4B::WHITE);
  label->ignoreContentAdaptWithSize(false);
  label->setTextAreaSize(size);
  label->setContentSize(size);
  label->setAnchorPoint(cocos2d::Vec2(0, 0.5f));
  label->setPosition(cocos2d::Vec2(0, size.height / 2));
  panel->addChild(label);
  return panel;
}

int RegisterScene::checkForm(const std::string& email, const std::string& password) {
  if (email.empty() || password.empty()) return kTextIncomplete;
  if (GlobalMethod::isInvalidEmail(email)) return kTextBadEmail;
  if (GlobalMethod::isInvalidPassword(password)) return kTextWeakPassword;
  return 0;
}

void RegisterScene::buildFrame() {
  removeAllChildren();
  emailBox_ = nullptr;
  emailCheckBox_ = nullptr;
  passwordBox_ = nullptr;
  cocos2d::Size size = getContentSize();
  auto* background = cocos2d::ui::ImageView::create(backgroundImage);
  background->setContentSize(size);
  background->ignoreContentAdaptWithSize(false);
  background->setPosition(cocos2d::Vec2(size.width / 2, size.height / 2));
  addChild(background, -1);
  topBar = TopBar::createWithTitle(getLangString(kTextTitle));
  topBar->setName("topBar");
  topBar->setPosition(cocos2d::Vec2(0, size.height - topBarHeight));
  auto* back = cocos2d::ui::Button::create("pub_back.png");
  back->setName("back");
  back->addClickEventListener([this](cocos2d::Ref* sender) { onBack(sender); });
  topBar->setLeftButton(back);
  addChild(topBar);
}

cocos2d::ui::Button* RegisterScene::addActionButton(int textId, const std::string& name) {
  cocos2d::Size size = getContentSize();
  auto* button = cocos2d::ui::Button::create("Login_Submit_button.png");
  button->setName(name);
  button->setTitleText(getLangString(textId));
  button->setTitleFontName(kFont);
  button->setTitleFontSize(32);
  cocos2d::Size b = button->getContentSize();
  float right = size.width - (size.width - boxWidth()) / 2;
  button->setPosition(cocos2d::Vec2(right - b.width / 2, 190 * heightScale + b.height / 2));
  addChild(button);
  return button;
}

void RegisterScene::buildForm() {
  cocos2d::ui::Button* next = addActionButton(kTextNext, "button");
  next->addClickEventListener([this](cocos2d::Ref*) { onNext(); });
  float right = next->getPositionX() + next->getContentSize().width / 2;
  float top = next->getPositionY() + next->getContentSize().height / 2;

  passwordBox_ = LoginScene::createEditBox(getLangString(kTextPassword), true);
  passwordBox_->setName("password");
  cocos2d::Size p = passwordBox_->getContentSize();
  passwordBox_->setPosition(cocos2d::Vec2(right - p.width / 2, top + 240 * heightScale + p.height / 2));
  addChild(passwordBox_);

  emailBox_ = LoginScene::createEditBox(getLangString(kTextEmail), false);
  emailBox_->setName("email");
  emailBox_->setText(storedEmail_.c_str());
  cocos2d::Size e = emailBox_->getContentSize();
  emailBox_->setPosition(
      cocos2d::Vec2(right - e.width / 2, passwordBox_->getPositionY() + p.height / 2 + 40 + e.height / 2));
  addChild(emailBox_);
}

void RegisterScene::buildEmailCheck() {
  cocos2d::Size size = getContentSize();
  emailCheckBox_ = LoginScene::createEditBox(getLangString(kTextEmailCheck), false);
  emailCheckBox_->setName("emailCheck");
  emailCheckBox_->setPosition(cocos2d::Vec2(size.width / 2, size.height / 2));
  addChild(emailCheckBox_);
  cocos2d::Size box = emailCheckBox_->getContentSize();

  cocos2d::ui::Layout* prompt = createPromptLabel(getLangString(kTextEmailAgain), cocos2d::Size(box.width, 50));
  prompt->setName("prompt");
  prompt->setAnchorPoint(cocos2d::Vec2(0.5f, 0));
  prompt->setPosition(cocos2d::Vec2(size.width / 2, size.height / 2 + box.height / 2 + 30));
  addChild(prompt);

  cocos2d::ui::Button* submit = addActionButton(kTextSubmit, "submit");
  submit->addClickEventListener([this](cocos2d::Ref*) { onConfirmEmail(); });
}

void RegisterScene::showStep(int page) {
  buildFrame();
  if (page == kEmailCheck) {
    buildEmailCheck();
    shownPage_ = 2;
  } else {
    buildForm();
    shownPage_ = 1;
  }
}

void RegisterScene::onBack(cocos2d::Ref*) {
  if (shownPage_ == 2) {
    showStep(kForm);
    return;
  }
  GlobalMethod::getInstance()->goToLogin();
}

void RegisterScene::onNext() {
  if (!emailBox_ || !passwordBox_) return;
  std::string email = emailBox_->getText();
  std::string password = passwordBox_->getText();
  int refusal = checkForm(email, password);
  if (refusal != 0) {
    PopListView::showMessage(getLangString(refusal), "", nullptr);
    return;
  }
  storedEmail_ = email;
  storedPassword_ = password;
  showStep(kEmailCheck);
}

void RegisterScene::onConfirmEmail() {
  if (!emailCheckBox_) return;
  if (emailCheckBox_->getText() != storedEmail_) {
    PopListView::showMessage(getLangString(kTextMismatch), "", nullptr);
    return;
  }
  sendRegister();
}

void RegisterScene::sendRegister() { SignUpRequests::sendRegister(storedEmail_, storedPassword_); }

void RegisterScene::sendLookup() { SignUpRequests::sendLookup(storedEmail_, storedPassword_); }

void RegisterScene::sendLogin() {
  // Sending nothing would leave the lookup's overlay up for two minutes:
  // the reason is shown at once instead.
  if (loginMode == 0) {
    LoadingLayer::hide();
    PopListView::showMessage(getLangString(kTextAlert), getLangString(kTextModeError), nullptr);
    return;
  }
  if (storedEmail_.empty() || storedPassword_.empty()) {
    LoadingLayer::hide();
    PopListView::showMessage(getLangString(kTextIncomplete), "", nullptr);
    return;
  }
  SignUpRequests::sendLogin(storedEmail_, storedPassword_, loginMode);
  // Once the login is on its way the screen has no use for the password.
  storedPassword_.assign(storedPassword_.size(), '\0');
  storedPassword_.clear();
}

void RegisterScene::logout() {
  // A completion that failed on this device's key has logged out already.
  if (AccountData::getInstance()->getMode() != kModeSignedOut) logoutAndReset();
  GlobalMethod::getInstance()->goToLogin();
}

void RegisterScene::onEvent(EventCustonServerFrame* frame) {
  // The lookup names the host and the account this PC signs in to: only
  // the server's own answer counts, never a frame relayed from elsewhere.
  if (!frame || frame->getType() != 1 || frame->getSender() != GatewayFrame::kServerAddrId) return;
  uint8_t cmd = frame->getCmd();
  if (cmd != FRAME_CMD_REGISTER && cmd != FRAME_CMD_SERVER_LOOKUP && cmd != FRAME_CMD_USER_LOGIN) return;
  Json::Value reply = stringToJson(frame->getBody());
  if (cmd == FRAME_CMD_REGISTER) {
    onRegisterReply(reply);
  } else if (cmd == FRAME_CMD_SERVER_LOOKUP) {
    onLookupReply(reply);
  } else {
    onLoginReply(frame->getBody(), reply);
  }
}

void RegisterScene::onRegisterReply(const Json::Value& reply) {
  LoadingLayer::hide();
  if (jsonfields::isStatusOk(reply)) {
    PopListView::showMessage(getLangString(kTextRegistered), "", [this](cocos2d::Ref*) { sendLookup(); });
    return;
  }
  PopListView::showMessage(jsonfields::getText(reply, "message"), "", [this](cocos2d::Ref*) {
    storedPassword_.clear();
    showStep(kForm);
  });
}

void RegisterScene::onLookupReply(const Json::Value& reply) {
  if (SignUpRequests::switchToAccountServer(reply)) sendLogin();
}

void RegisterScene::onLoginReply(const std::string& payload, const Json::Value& reply) {
  LoadingLayer::hide();
  if (!jsonfields::isStatusOk(reply)) {
    GlobalMethod::getInstance()->goToLogin();
    return;
  }
  completeLogin(payload, reply, LoginRoad::kRegistration, [] { logout(); });
}
