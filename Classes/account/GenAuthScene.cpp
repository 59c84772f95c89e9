/*
 * Makes a new end-to-end key for the account and stores it with the server in a chain of requests.
 * init() draws the key and a code, the view shows the code, and Finish starts the chain, in which
 * each accepted reply triggers the next step: user info, the key wrapped with the code, the key
 * wrapped for this device, then landing in the app. When the account turns out to have a different
 * key, the chain ends and AuthScene takes over with that key. A step that is not accepted stops
 * the chain, and Finish starts it again from the top.
 */
#include "account/GenAuthScene.h"

#include <cstring>

#include "account/AccountTextIds.h"
#include "account/AuthKeyPayload.h"
#include "account/AuthScene.h"
#include "account/LoginCompletion.h"
#include "core/base/AppValues.h"
#include "core/base/ByteStrings.h"
#include "core/base/FrameCmd.h"
#include "core/base/JsonFields.h"
#include "core/base/JsonText.h"
#include "core/base/UserDefaultStrings.h"
#include "core/session/AccountData.h"
#include "ui/base/LayoutValues.h"
#include "ui/texts/LanguageManager.h"

using jsonfields::getText;
using jsonfields::member;

namespace {

constexpr int kTextFinish = 10;
constexpr int kTextNotice = 145;

constexpr float kNoticeHeight = 600;
constexpr float kNoticeMargin = 30;   // below the notice, and above Finish
constexpr float kMinNoticeFontSize = 14;
constexpr const char* kNoticeGap = "\n\n\n\n";  // the blank lines the code stands in
constexpr float kCodeFontSize = 36;
constexpr float kFinishFontSize = 32;
constexpr float kFallbackNoticeWidth = 540;

}  // namespace

cocos2d::Scene* GenAuthScene::createScene(int userId, const std::string& loginReply) {
  GenAuthScene* screen = GenAuthScene::create();
  if (!screen) return nullptr;
  // The view is built after create() because it shows the code that init() made.
  screen->buildView();
  screen->userId_ = userId;
  screen->loginReply_ = loginReply;
  cocos2d::Scene* scene = cocos2d::Scene::create();
  scene->addChild(screen);
  return scene;
}

bool GenAuthScene::init() {
  if (!cocos2d::ui::Layout::init()) return false;
  setName("GenAuthScene");
  // The account's end-to-end key and its code: only the system's
  // cryptographic generator may make them.
  mediaKey_ = makeRandomBytes(static_cast<int>(kMediaKeyBytes));
  code_ = makeRandomCode();
  return true;
}

void GenAuthScene::buildView() {
  const cocos2d::Size size = addBackgroundAndTitle(kTextAuthorizationTitle);

  float width = kFallbackNoticeWidth;
  // The picture is only measured, not added to the screen, so that the notice gets the width of an
  // input box.
  if (auto* box = cocos2d::ui::ImageView::create("login_input_box.png")) {
    if (box->getContentSize().width > 0) width = box->getContentSize().width;
  }
  cocos2d::ui::Layout* notice = buildNotice(width);
  // On a screen 1200 high the notice spans 300 to 900, and the top of Finish lies 30 below it, at
  // 270.
  const float noticeBottom = (size.height - kNoticeHeight) / 2;
  notice->setPosition(cocos2d::Vec2((size.width - width) / 2, noticeBottom));
  addChild(notice);

  auto* finish = cocos2d::ui::Button::create("Login_Submit_button.png");
  finish->setName("finish");
  finish->setTitleText(getLangString(kTextFinish));
  finish->setTitleFontName(uiFontName);
  finish->setTitleFontSize(kFinishFontSize);
  finish->setAnchorPoint(cocos2d::Vec2(1, 1));
  finish->setPosition(cocos2d::Vec2((size.width + width) / 2, noticeBottom - kNoticeMargin));
  finish->addClickEventListener([this](cocos2d::Ref*) { uploadUserAuthKey(); });
  addChild(finish);
}

// The code stands in the blank lines of the notice, so the notice is laid
// out around it: its first paragraph, the code, then the rest, top-aligned
// and in a smaller font when a language's text would not fit the panel.
cocos2d::ui::Layout* GenAuthScene::buildNotice(float width) {
  auto* notice = cocos2d::ui::Layout::create();
  notice->setName("text");
  notice->setContentSize(cocos2d::Size(width, kNoticeHeight));
  const std::string text = getLangString(kTextNotice);
  const size_t gap = text.find(kNoticeGap);
  // A translation without the blank lines still works: the intro stays empty, the code stands at
  // the top and the whole text follows it.
  const std::string intro = gap == std::string::npos ? "" : text.substr(0, gap);
  const std::string rest = gap == std::string::npos ? text : text.substr(gap + strlen(kNoticeGap));

  auto* code = cocos2d::ui::Text::create(code_, uiFontName, kCodeFontSize);
  code->setName("code");
  code->setTextColor(whiteColor4);
  notice->addChild(code);
  cocos2d::ui::Text* parts[2] = {cocos2d::ui::Text::create(intro, uiFontName, uiSmallFontSize),
                                 cocos2d::ui::Text::create(rest, uiFontName, uiSmallFontSize)};
  const char* names[2] = {"intro", "rest"};
  for (int i = 0; i < 2; ++i) {
    parts[i]->setName(names[i]);
    parts[i]->setTextColor(whiteColor4);
    parts[i]->setAnchorPoint(cocos2d::Vec2(0, 1));
    notice->addChild(parts[i]);
  }
  const float codeHeight = code->getContentSize().height;
  const float spacing = codeHeight / 2;
  // Each pass lays everything out with a smaller font, and y is the height still left. A pass that
  // ends at 0 or above fits; if none does, the layout with the smallest font stays.
  for (float font = uiSmallFontSize; font >= kMinNoticeFontSize; font -= 1) {
    float y = kNoticeHeight;
    for (int i = 0; i < 2; ++i) {
      parts[i]->setFontSize(font);
      // A height of 0 lets the text wrap at the width and grow downwards, so the content height
      // read below is right for this font.
      parts[i]->setTextAreaSize(cocos2d::Size(width, 0));
      parts[i]->setPosition(cocos2d::Vec2(0, y));
      y -= parts[i]->getContentSize().height;
      if (i == 0) {
        // The code is placed by its centre. With y at 500 and a code 40 high, the spacing is 20,
        // the centre lands at 460 and the rest starts at 420.
        code->setPosition(cocos2d::Vec2(width / 2, y - spacing - codeHeight / 2));
        y -= codeHeight + 2 * spacing;
      }
    }
    if (y >= 0) break;
  }
  return notice;
}

// Two admin devices signing in at once would each make a key, and the one
// whose 124 lands last would leave the other recording under a key nobody
// can unwrap: ask the server first whether the account has a key by now.
void GenAuthScene::uploadUserAuthKey() {
  Json::Value body;
  body["userId"] = userId_;
  sendAndAwait(FRAME_CMD_USER_GET_INFO, body);
}

void GenAuthScene::sendUserAuthKey() {
  std::string userAuthKey = wrapWithSecurityCode(mediaKey_, code_);
  // An empty result means the wrapping failed; the person sees the error and nothing is stored or
  // sent.
  if (userAuthKey.empty()) {
    showMessage(getLangString(kTextAuthKeyError));
    return;
  }
  AccountData::getInstance()->setAuthKey(userAuthKey);
  Json::Value body;
  body["userId"] = userId_;
  body["userAuthKey"] = userAuthKey;
  sendAndAwait(FRAME_CMD_USER_SET_AUTH_KEY, body);
}

void GenAuthScene::uploadDeviceKey() {
  // The same key is wrapped a second time, now with this device's public key from the user
  // defaults, so the request carries it only in wrapped form.
  std::string deviceKey = wrapForDevice(mediaKey_, getUserDefaultString("publicKey"));
  if (deviceKey.empty()) {
    showMessage(getLangString(kTextAuthKeyError));
    return;
  }
  Json::Value body;
  body["deviceKey"] = deviceKey;
  body["userId"] = userId_;
  sendAndAwait(FRAME_CMD_DEVICE_AUTH, body);
}

void GenAuthScene::onReply(int cmd, const std::string& body) {
  switch (cmd) {
    case FRAME_CMD_USER_GET_INFO:
      onUserInfoReply(body);
      break;
    case FRAME_CMD_USER_SET_AUTH_KEY:
      onUserAuthKeyReply(body);
      break;
    case FRAME_CMD_DEVICE_AUTH:
      onDeviceKeyReply(body);
      break;
    default:
      break;
  }
}

void GenAuthScene::onUserInfoReply(const std::string& body) {
  Json::Value reply = stringToJson(body);
  if (!acceptReply(reply)) return;
  const Json::Value& user = member(reply, "userInfo");
  std::string existing = getText(user, "auth_key");
  // Our own key from an earlier Finish (whose device step failed) is no
  // rival: send it again.
  std::string theirs;
  // The comparison counts only after a successful unwrap. A stored key that does not open with
  // this code, or opens to other bytes, is treated as another device's.
  bool ours = unwrapWithSecurityCode(existing, code_, &theirs) && theirs == mediaKey_;
  if (existing.empty() || ours) {
    sendUserAuthKey();
    return;
  }
  cocos2d::log("GenAuthScene: the account got its key meanwhile; asking for the security code");
  // The role comes from the login reply kept since createScene(), not from the reply just
  // received.
  std::string role = getText(member(stringToJson(loginReply_), "userInfo"), "role");
  cocos2d::Scene* scene = AuthScene::createScene(userId_, role, existing, loginReply_);
  if (scene) cocos2d::Director::getInstance()->replaceScene(scene);
}

void GenAuthScene::onUserAuthKeyReply(const std::string& body) {
  if (!acceptReply(stringToJson(body))) return;
  AccountData* session = AccountData::getInstance();
  // Only now, with the wrapped key accepted, does the session take the plain key and the code.
  // Mind the names: setDeviceKey() gets the unwrapped key and setUserAuthKey() the code, not the
  // wrapped texts sent to the server.
  session->setDeviceKey(mediaKey_);
  session->setUserAuthKey(session->getUserId(), code_);
  uploadDeviceKey();
}

void GenAuthScene::onDeviceKeyReply(const std::string& body) {
  // Landing uses the original login reply, since this reply only confirms the device step. If it
  // is refused, the account already has the key, and the next Finish recognises it as our own.
  if (acceptReply(stringToJson(body))) landByMode(stringToJson(loginReply_), true);
}
