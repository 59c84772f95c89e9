/*
 * Finishes a successful login reply: it stores the session, registers the push token when the
 * server lacks it, unwraps the account's media key and gives that key to the session. complete
 * runs these steps in order and stops early on a mode out of range, a reply without authInfo or a
 * key that cannot be unwrapped. landByMode therefore runs only once the device key is set. The
 * state lives in the AccountData singleton and the user defaults, and logoutAndReset is the way
 * back out.
 */
#include "account/SignInHandoff.h"

#include "account/LoginScene.h"
#include "core/AccountData.h"
#include "core/AppValues.h"
#include "core/CommonHelpers.h"
#include "core/CryptoHelpers.h"
#include "core/FrameCmd.h"
#include "core/GatewayFrame.h"
#include "core/GatewayLinkPort.h"
#include "core/GlobalMethod.h"
#include "core/JsonFields.h"
#include "core/MD5.h"
#include "core/ServerChangeMgr.h"
#include "ui/LanguageManager.h"
#include "ui/PopListView.h"

namespace {

constexpr uint8_t kCmdPushToken = 69;
constexpr int kTextAlert = 11;
constexpr int kTextUserKeyError = 129;
constexpr int kTextPrivateKeyError = 130;
constexpr int kTextLengthError = 131;
constexpr int kTextDigestError = 132;
constexpr int kTextNoAuthCode = 618;
constexpr size_t kPayloadLength = 64;  // 32 hex digits of the key + their MD5 hex

// The account's media key from this device's wrapped copy; 0 on success,
// else the text id that names the failure.
int unwrapDeviceKey(const std::string& authKey, std::string* key) {
  if (authKey.empty()) return kTextUserKeyError;
  std::string plain = DecodeRSA(getUserDefaultString("privateKey"), hexStringToBytes(authKey), 128);
  if (plain.empty()) return kTextPrivateKeyError;
  // A longer payload passes, and what follows the first 64 characters is ignored.
  if (plain.size() < kPayloadLength) return kTextLengthError;
  std::string keyHex = plain.substr(0, 32);
  // The digest covers the 32 hex characters as text, not the 16 bytes they decode to.
  if (MD5::md5Hex(keyHex) != plain.substr(32, 32)) return kTextDigestError;
  *key = hexStringToBytes(keyHex);
  // The key has been written by now even if its length is refused, so a caller must test the
  // result before using it.
  return key->size() == 16 ? 0 : kTextLengthError;
}

void landByMode(const Json::Value& reply) {
  int mode = jsonfields::getInt(reply, "mode");
  if (mode == kModeCamera) {
    AccountData::getInstance()->setLocalCameraInfo(jsonToString(jsonfields::member(reply, "modeInfo")));
  }
  if (mode == kModeViewer) GlobalMethod::getInstance()->goToMainScene();
}

}  // namespace

std::string SignInHandoff::pushTokenBody(const Json::Value& reply) {
  if (pushToken.empty()) return "";
  const Json::Value& info = jsonfields::member(reply, "pushInfo");
  // A reply without pushInfo counts as a token the server does not hold, so the body is built.
  if (info.isObject() && jsonfields::getText(info, "push_token") == pushToken) return "";
  Json::Value body(Json::objectValue);
  body["deviceType"] = platformOsName;
  body["pushToken"] = pushToken;
  if (!voipPushToken.empty()) body["pushTokenVoip"] = voipPushToken;
  return jsonToString(body);
}

void SignInHandoff::complete(Road road, const std::string& replyText, const Json::Value& reply,
                             const std::function<void()>& logout) {
  int mode = jsonfields::getInt(reply, "mode");
  // Checked before anything is stored, so an ignored reply leaves the session and the user
  // defaults as they were.
  if (mode < kModeViewer || mode > kModeHub) {
    cocos2d::log("SignInHandoff: login reply with mode %d ignored", mode);
    return;
  }
  if (road != Road::kTutorialScene) {
    cocos2d::UserDefault::getInstance()->setBoolForKey("isShowTutorial", false);
    cocos2d::UserDefault::getInstance()->flush();
  }
  AccountData* session = AccountData::getInstance();
  session->parseLoginResponse(replyText);
  session->setMode(mode);
  std::string push = pushTokenBody(reply);
  if (!push.empty()) {
    // The tutorial's token goes through ServerChangeMgr, as its sign-up requests do; the other
    // roads write to the link directly.
    if (road == Road::kTutorialScene) {
      ServerChangeMgr::getInstance()->addRequest(kCmdPushToken, 0, push, GatewayFrame::kModeAes, -1);
    } else {
      GatewayLinkPort::get()->sendFrame(kCmdPushToken, 0, push, GatewayFrame::kModeAes, -1);
    }
  }
  std::string title = road == Road::kOauthLogin ? getLangString(kTextAlert) : "";
  const Json::Value& authInfo = jsonfields::member(reply, "authInfo");
  // The session is already filled in at this point, which is why closing either refusal below runs
  // logout.
  if (!authInfo.isObject()) {
    const Json::Value& user = jsonfields::member(reply, "userInfo");
    if (jsonfields::getText(user, "role") == "admin") return;  // the security-code screen's part
    // logout is captured by value: the box is closed after complete has returned, when the
    // caller's reference may be gone.
    PopListView::showMessage(title, getLangString(kTextNoAuthCode), [logout](cocos2d::Ref*) {
      if (logout) logout();
    });
    return;
  }
  std::string key;
  int failure = unwrapDeviceKey(jsonfields::getText(authInfo, "auth_key"), &key);
  if (failure != 0) {
    PopListView::showMessage(title, getLangString(failure), [logout](cocos2d::Ref*) {
      if (logout) logout();
    });
    return;
  }
  session->setDeviceKey(key);
  landByMode(reply);
}

void SignInHandoff::logoutAndReset() {
  GatewayLinkPort::get()->sendFrame(FRAME_CMD_USER_LOGOUT, 0, "{}", GatewayFrame::kModePlain, -1);
  AccountData::getInstance()->logout();
  ServerChangeMgr::getInstance()->resetToDefaultServer();
}
