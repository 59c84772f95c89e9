/*
 * Shows the sign-in form and runs a login in up to two requests. On the default server onLogin
 * first sends a lookup; its reply names the account's own server and carries the e-mail and
 * password back, and onLookupReply switches there and calls sendLogin. Away from the default
 * server onLogin calls sendLogin directly. The login reply goes to completeLogin, which decides
 * the next screen. init resets the server, while onEnter builds the widgets and starts listening
 * for replies until onExit.
 */
#include "account/LoginScene.h"

#include "PlatformHooks.h"
#include "account/AccountTextIds.h"
#include "account/ChangeMode.h"
#include "account/LoginCompletion.h"
#include "account/OauthLogin.h"
#include "account/RegisterScene.h"
#include "account/RelativePlace.h"
#include "account/SendEmail.h"
#include "core/base/AccountMode.h"
#include "core/base/AppValues.h"
#include "core/base/ByteStrings.h"
#include "core/base/FrameCmd.h"
#include "core/base/JsonFields.h"
#include "core/base/JsonText.h"
#include "core/base/TextOps.h"
#include "core/base/UserDefaultStrings.h"
#include "core/bus/EventCustonListenerManager.h"
#include "core/bus/EventCustonServerFrame.h"
#include "core/link/GatewayFrame.h"
#include "core/session/AccountData.h"
#include "core/session/ServerChangeMgr.h"
#include "ui/base/LayoutValues.h"
#include "ui/dialogs/LoadingLayer.h"
#include "ui/dialogs/PopListView.h"
#include "ui/texts/CommonTextIds.h"
#include "ui/texts/LanguageManager.h"
#include "ui/widgets/TextLayout.h"
#include "ui/widgets/TopBar.h"

using jsonfields::getInt;
using jsonfields::getText;
using jsonfields::member;
using GatewayFrame::kModeRsa;
using GatewayFrame::kServerAddrId;

namespace {

// Sixteen bytes make an AES-128 key; written as hex in the request's "token" they become 32
// characters.
constexpr int kSessionKeyBytes = 16;
// Overlay budgets: a lookup answers from the default server at once; a login
// fills the whole session first.
constexpr int kLookupWaitSeconds = 25;
constexpr int kLoginWaitSeconds = 120;

constexpr int kTextLoginTitle = 118;
constexpr int kTextUserOrEmail = 119;
constexpr int kTextCreateAccount = 121;
constexpr int kTextForgotten = 122;
constexpr int kTextNoUser = 123;
constexpr int kTextNoPassword = 124;

// Also measured by buildSocialRow, so a new image changes the width of the social row along with
// the boxes.
constexpr const char* kInputBoxImage = "login_input_box.png";

// top is the distance from the parent's upper edge. A relativeName is needed just for a widget
// that others are placed against, as "account" is.
void placeTop(cocos2d::ui::Widget* widget, float top, const std::string& relativeName = "") {
  placeRelative(widget, RelativeAlign::PARENT_TOP_CENTER_HORIZONTAL, cocos2d::ui::Margin(0, top, 0, 0), relativeName);
}

// The role choice's icons: a camera, a hub, else the viewer's console.
const char* roleIcon(int mode) {
  if (mode == kModeCamera) return "Login_camera_icon.png";
  if (mode == kModeHub) return "Login_hub_icon.png";
  return "Login_app_icon.png";
}

// Has no close action, so the user is simply back at the form. onLogin returns its void result to
// report and leave in one statement.
void alert(int textId) { PopListView::showMessage(getLangString(kTextAlert), getLangString(textId), nullptr); }

cocos2d::ui::Button* imageButton(const std::string& image, const std::string& name) {
  auto* button = cocos2d::ui::Button::create(image);
  button->setName(name);
  return button;
}

}  // namespace

cocos2d::Scene* LoginScene::createScene() {
  cocos2d::Scene* scene = cocos2d::Scene::create();
  LoginScene* layer = LoginScene::create();
  if (layer) scene->addChild(layer);
  return scene;
}

bool LoginScene::init() {
  if (!cocos2d::ui::Layout::init()) return false;
  setName("LoginScene");
  // The boxes are made by buildView on entry; until then both getters return null.
  emailBox = nullptr;
  passwordBox = nullptr;
  // Every new login screen starts from the default server: a lookup there
  // finds the account's own server again.
  ServerChangeMgr::getInstance()->resetToDefaultServer();
  return true;
}

void LoginScene::onEnter() {
  cocos2d::ui::Layout::onEnter();
  buildView(cocos2d::Size(screenWidth, screenHeight));
  // Listening lasts as long as the screen is entered: added here and removed in onExit, so a reply
  // that comes after the user has moved on is not handled by this screen.
  abm::EventCustonListenerManager::getInstance()->addListener(this);
}

void LoginScene::onExit() {
  cocos2d::ui::Layout::onExit();
  abm::EventCustonListenerManager::getInstance()->removeListener(this);
}

// Rebuilt on every entry, so the boxes start empty: no saved credential is
// ever filled in.
void LoginScene::buildView(const cocos2d::Size& size) {
  // This drops the old input boxes too. emailBox and passwordBox are stale from here until they
  // are assigned again below, so nothing in between may touch them.
  removeAllChildren();
  setLayoutType(Type::RELATIVE);
  setContentSize(size);
  // Scales the vertical offsets of the form: with a scale of 0.5 the e-mail box, at 430, sits 215
  // below the top edge.
  const float s = heightScale;

  auto* background = cocos2d::ui::ImageView::create(backgroundImage);
  placeRelative(background, RelativeAlign::CENTER_IN_PARENT, cocos2d::ui::Margin());
  addChild(background);

  TopBar* bar = TopBar::createWithTitle(getLangString(kTextLoginTitle));
  bar->setName("bar");
  placeTop(bar, statusBarHeight);
  addChild(bar);
  // The role this login asks for, and the way to choose another.
  auto* role = imageButton(roleIcon(loginMode), "role");
  role->addClickEventListener([this](cocos2d::Ref* sender) { openRoleChoice(sender); });
  bar->setRightButton(role);

  auto* logo = cocos2d::ui::ImageView::create("logoLong-iphone.png");
  logo->setName("logo");
  placeTop(logo, 250 * s);
  addChild(logo);

  emailBox = createEditBox(getLangString(kTextUserOrEmail), false);
  emailBox->setName("email");
  placeTop(emailBox, 430 * s);
  addChild(emailBox);

  passwordBox = createEditBox(getLangString(kTextPassword), true);
  passwordBox->setName("password");
  placeTop(passwordBox, 530 * s);
  addChild(passwordBox);

  auto* account = imageButton("Login_Login_button.png", "account");
  account->setTitleText(getLangString(kTextCreateAccount));
  account->setTitleFontName(uiFontName);
  account->setTitleFontSize(32);
  // The relative name "account" is the anchor for two other buttons: "forgot" hangs below it and
  // "login" sits above it. Changing the name here means changing both of those placements.
  placeTop(account, 950 * s, "account");
  account->addClickEventListener([this](cocos2d::Ref* sender) { openRegistration(sender); });
  addChild(account);

  auto* forgot = cocos2d::ui::Button::create();
  forgot->setName("forgot");
  forgot->setTitleText(getLangString(kTextForgotten));
  forgot->setTitleFontName(uiFontName);
  forgot->setTitleFontSize(24);
  forgot->setTitleColor(whiteColor3);
  placeRelative(forgot, RelativeAlign::LOCATION_BELOW_CENTER, cocos2d::ui::Margin(0, 5, 0, 0), "", "account");
  forgot->addClickEventListener([this](cocos2d::Ref* sender) { openForgotPassword(sender); });
  addChild(forgot);

  auto* login = imageButton("Login_Submit_button.png", "login");
  login->setTitleText(getLangString(kTextLogin));
  login->setTitleFontName(uiFontName);
  login->setTitleFontSize(32);
  login->setScale9Enabled(true);
  // Keeps its own texture's width but takes the height of the account button, so the two match.
  // The account button must therefore exist first, and scale-9 must be on for the stretched height
  // to take effect.
  login->setContentSize(cocos2d::Size(login->getNormalTextureSize().width, account->getContentSize().height));
  placeRelative(login, RelativeAlign::LOCATION_ABOVE_RIGHTALIGN, cocos2d::ui::Margin(0, 0, 0, 200 * s), "", "account");
  login->addClickEventListener([this](cocos2d::Ref* sender) { onLogin(sender); });
  addChild(login);

  buildSocialRow(780 * s);
  // Asked for once all children are in, since the relative placements depend on siblings that are
  // added at different points above.
  requestDoLayout();
}

void LoginScene::buildSocialRow(float top) {
  // Created just to measure the input box image, so the row is as wide as the boxes; it is never
  // added to the screen.
  auto* probe = cocos2d::ui::ImageView::create(kInputBoxImage);
  auto* row = cocos2d::ui::Layout::create();
  row->setName("social");
  row->setLayoutType(Type::RELATIVE);
  row->setContentSize(cocos2d::Size(probe->getContentSize().width, 120));
  placeTop(row, top);
  addChild(row);

  struct Social {
    const char* image;
    const char* name;
    const char* path;
    RelativeAlign align;
    cocos2d::ui::Margin margin;
  };
  // Twitter stands in the centre and is the anchor of the other two. The margin of 70 on the side
  // facing it sets the gap, right for Facebook and left for Google.
  const Social buttons[] = {
      {"Login_Twitter_button.png", "twitter", "/auth/twitter", RelativeAlign::CENTER_IN_PARENT, {}},
      {"Login_Facebook_button.png", "facebook", "/auth/facebook", RelativeAlign::LOCATION_LEFT_OF_CENTER,
       cocos2d::ui::Margin(0, 0, 70, 0)},
      {"Login_G_Plus_button.png", "google", "/auth/google", RelativeAlign::LOCATION_RIGHT_OF_CENTER,
       cocos2d::ui::Margin(70, 0, 0, 0)},
  };
  for (const Social& social : buttons) {
    auto* button = imageButton(social.image, social.name);
    bool centre = social.align == RelativeAlign::CENTER_IN_PARENT;
    // The centre button registers the name "twitter" and refers to nothing; the other two have no
    // relative name and refer to "twitter".
    placeRelative(button, social.align, social.margin, centre ? "twitter" : "", centre ? "" : "twitter");
    // Copied so that the click handler owns its path: the table and the loop variable are gone
    // when the button is pressed.
    std::string path = social.path;
    button->addClickEventListener([this, path](cocos2d::Ref*) { openSocialSignIn(path); });
    row->addChild(button);
  }
  row->requestDoLayout();
}

void LoginScene::onLogin(cocos2d::Ref*) {
  // Fetched now because completeLogin registers this global value with the server once the login
  // is granted.
  pushToken = getPushTokenString();
  // Trimmed before the emptiness test: an e-mail of spaces is no e-mail.
  std::string email = trimSpaces(emailBox->getText());
  std::string password = passwordBox->getText();
  std::string publicKey = getUserDefaultString("publicKey");
  // A mode of 0 means no role has been chosen; this is reported ahead of any empty box.
  if (loginMode == 0) return alert(kTextModeError);
  // Puts the trimmed text back, so the user sees the address that is sent.
  emailBox->setText(email.c_str());
  if (email.empty()) return alert(kTextNoUser);
  if (password.empty()) return alert(kTextNoPassword);
  // Once a lookup has moved the program to the account's server, another attempt needs no second
  // lookup and goes there directly.
  if (!ServerChangeMgr::getInstance()->isOnDefaultServer()) return sendLogin(email, password);

  Json::Value body;
  body["publicKey"] = publicKey;
  body["email"] = email;
  body["password"] = password;
  LoadingLayer::show(false, true, kLookupWaitSeconds);
  // Sent in RSA mode because this login's AES session key does not exist yet; sendLogin makes it
  // after the reply.
  ServerChangeMgr::getInstance()->addRequest(FRAME_CMD_SERVER_LOOKUP, 0, jsonToString(body), kModeRsa, kServerAddrId);
}

// Reached from onLogin with the typed values and from onLookupReply with the values of the reply.
// The mode is tested again because the second path does not pass onLogin's checks at that moment.
void LoginScene::sendLogin(const std::string& email, const std::string& password) {
  if (loginMode == 0) return alert(kTextModeError);
  // A fresh key for every login: it becomes the session key at once, so the
  // reply (sent under it) can be read.
  std::string key = makeRandomBytes(kSessionKeyBytes);
  Json::Value body;
  body["publicKey"] = getUserDefaultString("publicKey");
  body["email"] = email;
  body["password"] = password;
  body["timezone"] = getInfoString();
  body["mode"] = loginMode;
  body["token"] = bytesToHexString(key);
  // Ends the lookup's overlay of 25 seconds, so the login gets its own full 120 seconds from the
  // show below.
  LoadingLayer::hide();
  AccountData::getInstance()->setAESKey(key);
  // Saves what stands in the boxes now, not the parameters, which may come from the lookup reply.
  // Without boxes, as before the first onEnter, nothing is saved and the request still goes out.
  if (emailBox && passwordBox) {
    AccountData::getInstance()->saveCredentials(trimSpaces(emailBox->getText()), passwordBox->getText());
  }
  LoadingLayer::show(false, true, kLoginWaitSeconds);
  ServerChangeMgr::getInstance()->addRequest(FRAME_CMD_USER_LOGIN, 0, jsonToString(body), kModeRsa, kServerAddrId);
}

void LoginScene::onEvent(EventCustonServerFrame* frame) {
  // The lookup names the host and the account this PC signs in to: only
  // the server's own answer counts, never a frame relayed from elsewhere.
  if (!frame || frame->getType() != 1 || frame->getSender() != kServerAddrId) return;
  // Other commands on the bus are dropped before the body is parsed.
  if (frame->getCmd() != FRAME_CMD_SERVER_LOOKUP && frame->getCmd() != FRAME_CMD_USER_LOGIN) return;
  std::string text = frame->getBody();
  Json::Value reply = stringToJson(text);
  if (frame->getCmd() == FRAME_CMD_SERVER_LOOKUP) {
    onLookupReply(reply);
  } else {
    // The raw text travels along with the parsed reply because completeLogin needs both.
    onLoginReply(text, reply);
  }
}

void LoginScene::onLookupReply(const Json::Value& reply) {
  const Json::Value& info = member(reply, "serverInfo");
  // Both a good status and a "serverInfo" object are required; otherwise the server's own message
  // is shown and the program stays on the current server.
  if (!jsonfields::isStatusOk(reply) || !info.isObject()) {
    LoadingLayer::hide();
    PopListView::showMessage(getText(reply, "message"), "", nullptr);
    return;
  }
  std::string email = getText(reply, "email");
  std::string password = getText(reply, "password");
  if (email.empty() || password.empty()) {
    LoadingLayer::hide();
    return;
  }
  // The switch must come before sendLogin, whose request is meant for the new server. The mask
  // holds the port to 16 bits: 443 passes unchanged, while 70000 would become 4464.
  ServerChangeMgr::getInstance()->switchServer(getText(info, "server_ip"), getInt(info, "server_port") & 0xFFFF);
  sendLogin(email, password);
}

void LoginScene::onLoginReply(const std::string& text, const Json::Value& reply) {
  // Hidden for success and failure alike; completeLogin expects the overlay to be gone and the
  // status to be checked before it runs.
  LoadingLayer::hide();
  if (!jsonfields::isStatusOk(reply)) {
    PopListView::showMessage(getText(reply, "message"), "", nullptr);
    return;
  }
  completeLogin(text, reply, LoginRoad::kLoginScreen);
}

void LoginScene::openRegistration(cocos2d::Ref*) {
  cocos2d::Director::getInstance()->replaceScene(RegisterScene::createScene());
}

void LoginScene::openRoleChoice(cocos2d::Ref*) {
  cocos2d::Scene* scene = ChangeMode::createScene();
  // replaceScene must not be given null, so a role screen that cannot be built leaves the login
  // screen in place. openSocialSignIn keeps the same rule.
  if (scene) cocos2d::Director::getInstance()->replaceScene(scene);
}

void LoginScene::openForgotPassword(cocos2d::Ref*) {
  cocos2d::Director::getInstance()->replaceScene(SendEmail::createScene());
}

void LoginScene::openSocialSignIn(const std::string& path) {
  cocos2d::Scene* scene = OauthLogin::createScene(path);
  if (scene) cocos2d::Director::getInstance()->replaceScene(scene);
}

cocos2d::ui::EditBox* LoginScene::createEditBox(const std::string& placeholder, bool password) {
  using cocos2d::ui::EditBox;
  // Fallback for an image that does not load: 80 percent of the design width by 80, so 512 by 80
  // for a design width of 640. A loaded image replaces it with its own size.
  cocos2d::Size size(designSize.width * 0.8f, 80);
  auto* image = cocos2d::ui::ImageView::create(kInputBoxImage);
  if (image && image->getContentSize().width > 0) size = image->getContentSize();
  auto* box = EditBox::create(size, kInputBoxImage);
  if (!box) return nullptr;
  box->setFontName(uiFontName);
  box->setFontSize(static_cast<int>(uiFontSize));
  box->setFontColor(whiteColor4);
  box->setPlaceholderFontName(uiFontName);
  box->setPlaceholderFontSize(static_cast<int>(uiFontSize));
  box->setPlaceholderFontColor(whiteColor4);
  box->setPlaceHolder(placeholder.c_str());
  box->setInputMode(EditBox::InputMode::SINGLE_LINE);
  // SENSITIVE leaves the text readable but asks the platform's keyboard not to remember it for
  // suggestions; PASSWORD masks it.
  box->setInputFlag(password ? EditBox::InputFlag::PASSWORD : EditBox::InputFlag::SENSITIVE);
  return box;
}
