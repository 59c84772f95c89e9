/*
 * Asks for the security code after a login and uses it to give this device its own wrapped copy of
 * the account's media key. Submitting fetches the current user auth key, unwraps it with the typed
 * code, wraps the media key under the device's public key and sends that to the server. Once the
 * server accepts, the code is stored and the login goes on from the reply saved at creation. Each
 * step starts from the reply to the one before, routed by onReply. An admin can instead ask for a
 * code reset, which ends at the login screen.
 */
#include "account/AuthScene.h"

#include "account/AccountTextIds.h"
#include "account/AuthKeyPayload.h"
#include "account/LoginCompletion.h"
#include "account/LoginScene.h"
#include "core/base/AppValues.h"
#include "core/base/FrameCmd.h"
#include "core/base/JsonFields.h"
#include "core/base/JsonText.h"
#include "core/base/UserDefaultStrings.h"
#include "core/session/AccountData.h"
#include "core/session/SessionLogout.h"
#include "ui/base/LayoutValues.h"
#include "ui/dialogs/PopListView.h"
#include "ui/frame/GlobalMethod.h"
#include "ui/texts/CommonTextIds.h"
#include "ui/texts/LanguageManager.h"
#include "ui/widgets/TextLayout.h"

using jsonfields::getText;
using jsonfields::member;

namespace {

constexpr int kTextShowCode = 29;
constexpr int kTextForgetCode = 125;
constexpr int kTextCheckMail = 126;
constexpr int kTextCodePlaceholder = 148;
constexpr int kTextCodeError = 149;
constexpr int kTextPromptAdmin = 150;
constexpr int kTextPromptUser = 151;

constexpr float kPromptHeight = 60;
constexpr float kPromptGap = 60;       // between the prompt and the code box
constexpr float kShowGap = 40;         // from the code box down to the show toggle
constexpr float kForgetBottom = 20;    // above the bottom edge
constexpr float kSubmitBottom = 190;   // above the bottom edge, scaled by the screen height
constexpr float kForgetFontSize = 24;
constexpr float kLargeFontSize = 32;

// A message whose OK leads back to the login screen.
void showMessageThenLogin(const std::string& message) {
  PopListView::showMessage(message, "", [](cocos2d::Ref*) { GlobalMethod::getInstance()->goToLogin(); });
}

}  // namespace

// The order matters: create runs init, which clears the key and the login reply, so the values are
// set after it. buildView comes last because it reads role_ to choose the prompt and the reset
// button.
cocos2d::Scene* AuthScene::createScene(int userId, const std::string& role, const std::string& userAuthKey,
                                       const std::string& loginReply) {
  AuthScene* screen = AuthScene::create();
  if (!screen) return nullptr;
  screen->userId_ = userId;
  screen->role_ = role;
  screen->userAuthKey_ = userAuthKey;
  screen->loginReply_ = loginReply;
  screen->buildView();
  cocos2d::Scene* scene = cocos2d::Scene::create();
  scene->addChild(screen);
  return scene;
}

bool AuthScene::init() {
  if (!cocos2d::ui::Layout::init()) return false;
  setName("AuthScene");
  userAuthKey_.clear();
  loginReply_.clear();
  codeBox_ = nullptr;
  return true;
}

void AuthScene::buildView() {
  const cocos2d::Size size = addBackgroundAndTitle(kTextAuthorizationTitle);

  // Masked: the code unlocks the account's media key.
  codeBox_ = LoginScene::createEditBox(getLangString(kTextCodePlaceholder), true);
  codeBox_->setName("email");
  // The code box is the anchor of the layout and the prompt and toggle are placed from its edges.
  // With a height of 1136 and a box 80 high, the centre is 568, the prompt starts at 568 + 40 + 60
  // = 668 and the toggle sits at 568 - 40 - 40 = 488.
  codeBox_->setPosition(cocos2d::Vec2(size.width / 2, size.height / 2));
  addChild(codeBox_);
  const cocos2d::Size box = codeBox_->getContentSize();

  const bool admin = role_ == "admin";
  cocos2d::ui::Layout* prompt =
      createTextLayout(getLangString(admin ? kTextPromptAdmin : kTextPromptUser), cocos2d::Size(box.width, kPromptHeight));
  prompt->setName("prompt");
  prompt->setPosition(cocos2d::Vec2((size.width - box.width) / 2, size.height / 2 + box.height / 2 + kPromptGap));
  addChild(prompt);

  showButton_ = cocos2d::ui::Button::create();
  showButton_->setName("showCode");
  showButton_->setTitleText(getLangString(kTextShowCode));
  showButton_->setTitleFontName(uiFontName);
  showButton_->setTitleFontSize(kForgetFontSize);
  showButton_->setTitleColor(textGrey);
  showButton_->setPosition(cocos2d::Vec2(size.width / 2, size.height / 2 - box.height / 2 - kShowGap));
  showButton_->addClickEventListener([this](cocos2d::Ref*) { toggleCodeShown(); });
  addChild(showButton_);

  // Only an admin gets the reset button; other users see a different prompt and no way to reset
  // from here.
  if (admin) {
    auto* forget = cocos2d::ui::Button::create();
    forget->setName("forget");
    forget->setTitleText(getLangString(kTextForgetCode));
    forget->setTitleFontName(uiFontName);
    forget->setTitleFontSize(kForgetFontSize);
    forget->setTitleColor(whiteColor3);
    // Anchored at the middle of its lower edge, so kForgetBottom is the gap between the screen
    // edge and the button itself.
    forget->setAnchorPoint(cocos2d::Vec2(0.5f, 0));
    forget->setPosition(cocos2d::Vec2(size.width / 2, kForgetBottom));
    forget->addClickEventListener([this](cocos2d::Ref*) { requestCodeReset(); });
    addChild(forget);
  }

  auto* submit = cocos2d::ui::Button::create("Login_Submit_button.png");
  submit->setName("submit");
  submit->setTitleText(getLangString(kTextSubmit));
  submit->setTitleFontName(uiFontName);
  submit->setTitleFontSize(kLargeFontSize);
  submit->setAnchorPoint(cocos2d::Vec2(0.5f, 0));
  // This offset grows with the screen while the reset button's does not: at a heightScale of 1.5
  // it is 285 instead of 190.
  submit->setPosition(cocos2d::Vec2(size.width / 2, kSubmitBottom * heightScale));
  submit->addClickEventListener([this](cocos2d::Ref*) { onSubmit(); });
  addChild(submit);
}

// Reads the box at the moment of the call; no copy of the code is kept in a member. Before
// buildView there is no box and the result is empty.
std::string AuthScene::typedCode() const { return codeBox_ ? codeBox_->getText() : ""; }

void AuthScene::toggleCodeShown() {
  if (!codeBox_) return;
  // The box's own flag is the only record of the state, so text and button colour cannot drift
  // apart. SENSITIVE shows the text but still asks the keyboard not to learn it.
  bool masked = codeBox_->getInputFlag() == cocos2d::ui::EditBox::InputFlag::PASSWORD;
  codeBox_->setInputFlag(masked ? cocos2d::ui::EditBox::InputFlag::SENSITIVE
                                : cocos2d::ui::EditBox::InputFlag::PASSWORD);
  showButton_->setTitleColor(masked ? whiteColor3 : textGrey);
}

void AuthScene::onSubmit() {
  // The key is fetched again: another device may have replaced the code
  // since this login. An empty box is sent on and fails at the unwrap.
  Json::Value body;
  body["userId"] = AccountData::getInstance()->getUserId();
  sendAndAwait(FRAME_CMD_USER_GET_INFO, body);
}

// An explicit empty object is sent as {}, where a default Json::Value would be written as null.
void AuthScene::requestCodeReset() { sendAndAwait(FRAME_CMD_USER_RESET_SECURITY_CODE, Json::Value(Json::objectValue)); }

void AuthScene::onReply(int cmd, const std::string& body) {
  switch (cmd) {
    case FRAME_CMD_USER_GET_INFO:
      onUserInfoReply(body);
      break;
    case FRAME_CMD_DEVICE_AUTH:
      onDeviceKeyReply(body);
      break;
    case FRAME_CMD_USER_RESET_SECURITY_CODE:
      onCodeResetReply(body);
      break;
    default:
      break;
  }
}

// Second step after onSubmit. A reply that acceptReply turns down ends the attempt, and the user
// can submit again.
void AuthScene::onUserInfoReply(const std::string& body) {
  Json::Value reply = stringToJson(body);
  if (!acceptReply(reply)) return;
  std::string authKey = getText(member(reply, "userInfo"), "auth_key");
  // A reply without auth_key means the code no longer applies, so the login is given up rather
  // than tried with the older key.
  if (authKey.empty()) {
    refuseAndLogout();
    return;
  }
  // Replaces the key handed over by the login, so the unwrap uses the server's current one.
  userAuthKey_ = authKey;
  registerDeviceKey();
}

// The user's code was withdrawn: this device's copy of it is worthless.
void AuthScene::refuseAndLogout() {
  // Clears the stored code while the account data still names the user, before logoutAndReset
  // runs.
  AccountData::getInstance()->setUserAuthKey(AccountData::getInstance()->getUserId(), "");
  showMessageThenLogin(getLangString(kTextCodeUsed));
  logoutAndReset();
}

void AuthScene::registerDeviceKey() {
  std::string mediaKey;
  // A wrong or empty code fails here, since the decrypted payload must have the right length and
  // digest. Nothing is sent and the user stays on the screen to type again.
  if (!unwrapWithSecurityCode(userAuthKey_, typedCode(), &mediaKey)) {
    showMessage(getLangString(kTextCodeError));
    return;
  }
  AccountData::getInstance()->setDeviceKey(mediaKey);
  std::string publicKey = getUserDefaultString("publicKey");
  if (publicKey.empty()) {
    cocos2d::log("AuthScene: no device public key stored");
    showMessage(getLangString(kTextAuthKeyError));
    return;
  }
  // Moves the media key from the code's protection to the device's key pair: what is sent can be
  // opened only with the matching private key.
  std::string deviceKey = wrapForDevice(mediaKey, publicKey);
  if (deviceKey.empty()) {
    showMessage(getLangString(kTextCodeError));
    return;
  }
  Json::Value body;
  body["deviceKey"] = deviceKey;
  body["userId"] = userId_;
  sendAndAwait(FRAME_CMD_DEVICE_AUTH, body);
}

// Only the acceptance matters here. On a refusal finishLogin does not run, so the code is not
// stored.
void AuthScene::onDeviceKeyReply(const std::string& body) {
  if (acceptReply(stringToJson(body))) finishLogin();
}

// The new code comes by mail, so the user is sent back to log in afresh.
void AuthScene::onCodeResetReply(const std::string& body) {
  if (acceptReply(stringToJson(body))) showMessageThenLogin(getLangString(kTextCheckMail));
}

// Runs only after the server has accepted the device key. The stored login reply is parsed again
// here, because its mode decides which screen comes next.
void AuthScene::finishLogin() {
  AccountData::getInstance()->setUserAuthKey(AccountData::getInstance()->getUserId(), typedCode());
  // A mode without a screen leaves the user here, as the login would.
  landByMode(stringToJson(loginReply_), true);
}
