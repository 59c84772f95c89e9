/*
 * Takes a granted login reply to its end. completeLogin checks the mode, fills the AccountData
 * session, registers the push token and then looks for "authInfo". With it, the device key is
 * unwrapped into the session and landByMode opens the home screen; without it, withoutDeviceKey
 * chooses between entering a security code, generating one and refusing the login. The LoginRoad
 * passed in decides the differences between the calling screens. The net-error functions stand
 * apart and turn a gateway error code into a reconnect, a restart or a new login.
 */
#include "account/LoginCompletion.h"

#include "account/AccountTextIds.h"
#include "account/AuthKeyPayload.h"
#include "account/AuthScene.h"
#include "account/GenAuthScene.h"

#include "cocos2d.h"
#include "core/base/AppValues.h"
#include "core/base/FrameCmd.h"
#include "core/base/JsonFields.h"
#include "core/base/JsonText.h"
#include "core/base/UserDefaultStrings.h"
#include "core/bus/EventCustonServerFrame.h"
#include "core/link/GatewayFrame.h"
#include "core/link/GatewayLinkPort.h"
#include "core/link/LinkError.h"
#include "core/session/AccountData.h"
#include "core/session/ServerChangeMgr.h"
#include "core/session/SessionLogout.h"
#include "ui/base/LayoutValues.h"
#include "ui/dialogs/PopListView.h"
#include "ui/frame/GlobalMethod.h"
#include "ui/texts/CommonTextIds.h"
#include "ui/texts/LanguageManager.h"

using jsonfields::getInt;
using jsonfields::getText;
using jsonfields::member;
using GatewayFrame::kModeAes;
using GatewayFrame::kServerAddrId;

namespace {

constexpr int kTextLoginAgain = 617;

// Null means "not available".
cocos2d::Scene* createAuthScene(int userId, const std::string& role, const std::string& authKey,
                                const std::string& replyText) {
  return AuthScene::createScene(userId, role, authKey, replyText);
}

// Null when the scene cannot be built; replaceRunningScene then leaves the current screen up.
cocos2d::Scene* createGenAuthScene(int userId, const std::string& replyText) {
  return GenAuthScene::createScene(userId, replyText);
}

// The automatic login and the tutorial's sign-up leave "isShowTutorial" as it stands.
bool writesTutorialFlag(LoginRoad road) {
  return road == LoginRoad::kLoginScreen || road == LoginRoad::kSocial || road == LoginRoad::kRegistration;
}

// On the two excluded roads a reply with a user key falls through to the admin test in
// withoutDeviceKey instead of opening the code entry.
bool offersAuthScene(LoginRoad road) {
  return road != LoginRoad::kRegistration && road != LoginRoad::kTutorial;
}

// Registration and the tutorial's sign-up log out when their box closes.
bool logsOutAtOnce(LoginRoad road) { return offersAuthScene(road); }

// Social sign-in titles its boxes "Alert"; the other roads show the text alone.
void showMessage(LoginRoad road, int textId, const std::function<void()>& onClosed) {
  PopListView::CloseCallback close;
  // Wrapped only when there is an action: calling an empty std::function on closing would throw,
  // so close stays empty instead.
  if (onClosed) close = [onClosed](cocos2d::Ref*) { onClosed(); };
  if (road == LoginRoad::kSocial) {
    PopListView::showMessage(getLangString(kTextAlert), getLangString(textId), close);
    return;
  }
  PopListView::showMessage(getLangString(textId), "", close);
}

void replaceRunningScene(cocos2d::Scene* scene) {
  if (!scene) return;
  cocos2d::Director* director = cocos2d::Director::getInstance();
  // replaceScene needs a scene that is already running; at program start there may be none, and
  // the first one has to be started with runWithScene.
  if (director->getRunningScene()) {
    director->replaceScene(scene);
  } else {
    director->runWithScene(scene);
  }
}

void registerPushToken(const Json::Value& reply, LoginRoad road) {
  if (pushToken.empty()) return;
  const Json::Value& info = member(reply, "pushInfo");
  // The server already holds this very token, so nothing is sent. A reply without "pushInfo", or
  // with another token, leads to a registration.
  if (info.isObject() && getText(info, "push_token") == pushToken) return;
  Json::Value body;
  body["deviceType"] = platformOsName;
  body["pushToken"] = pushToken;
  if (!voipPushToken.empty()) body["pushTokenVoip"] = voipPushToken;
  // The tutorial's request goes through ServerChangeMgr's queue; the other roads hand the frame
  // straight to the gateway link.
  if (road == LoginRoad::kTutorial) {
    ServerChangeMgr::getInstance()->addRequest(FRAME_CMD_PUSH_TOKEN, 0, jsonToString(body), kModeAes, kServerAddrId);
  } else {
    GatewayLinkPort::get()->sendFrame(FRAME_CMD_PUSH_TOKEN, 0, jsonToString(body), kModeAes, kServerAddrId);
  }
}

// The text of a failed unwrap, 0 on success (the key is stored then).
int unwrapIntoSession(const Json::Value& authInfo) {
  std::string key;
  DeviceKeyResult result = unwrapDeviceKey(getText(authInfo, "auth_key"), getUserDefaultString("privateKey"), &key);
  // A failure leaves the session's device key untouched and returns a text id that completeLogin
  // shows.
  if (result != DeviceKeyResult::kOk) return deviceKeyFailureText(result);
  AccountData::getInstance()->setDeviceKey(key);
  return 0;
}

// Tests in a fixed order: an account key with a road that offers the code entry, then the admin
// role, then refusal. An admin with an empty "auth_key" gets the generation screen, while any
// other role with an empty one gets the refusal text.
LoginOutcome withoutDeviceKey(const std::string& replyText, const Json::Value& reply, LoginRoad road,
                              const std::function<void()>& onMessageClosed) {
  const Json::Value& user = member(reply, "userInfo");
  std::string userKey = getText(user, "auth_key");
  std::string role = getText(user, "role");
  int userId = getInt(user, "id");
  if (!userKey.empty() && offersAuthScene(road)) {
    cocos2d::Scene* scene = createAuthScene(userId, role, userKey, replyText);
    if (!scene) cocos2d::log("login: device authorisation is not available");
    replaceRunningScene(scene);
    return LoginOutcome::kAuthScene;
  }
  if (role == "admin") {
    cocos2d::Scene* scene = createGenAuthScene(userId, replyText);
    if (!scene) cocos2d::log("login: security-code generation is not available");
    replaceRunningScene(scene);
    return LoginOutcome::kGenAuthScene;
  }
  showMessage(road, kTextCodeUsed, onMessageClosed);
  if (logsOutAtOnce(road)) logoutAndReset();
  return LoginOutcome::kRefused;
}

}  // namespace

// replyText and reply are the same answer, raw and parsed: the session and the code screens take
// the text, the checks here read the fields.
LoginOutcome completeLogin(const std::string& replyText, const Json::Value& reply, LoginRoad road,
                           std::function<void()> onMessageClosed) {
  // A mode the program has no screen for must not be stored: the next start
  // would sign in again into a session nothing can show.
  int mode = getInt(reply, "mode");
  // Relies on the modes being the unbroken range 1 to 3. A mode of 0 or 4 ends here, before this
  // reply has written anything to the session.
  if (mode < kModeViewer || mode > kModeHub) {
    cocos2d::log("login: granted mode %d is not 1..3", mode);
    logoutAndReset();
    showMessage(road, kTextSomethingWrong, onMessageClosed);
    return LoginOutcome::kBadMode;
  }
  cocos2d::UserDefault* settings = cocos2d::UserDefault::getInstance();
  if (writesTutorialFlag(road)) {
    settings->setBoolForKey("isShowTutorial", false);
    settings->flush();
  }
  AccountData* session = AccountData::getInstance();
  // The session is filled before the key is looked at, so the code screens and the home screens
  // open with it in place. That is also why a key failure further down has to log out again.
  session->parseLoginResponse(replyText);
  session->setJustLoggedIn(true);
  session->setMode(mode);
  registerPushToken(reply, road);

  const Json::Value& authInfo = member(reply, "authInfo");
  if (!authInfo.isObject()) return withoutDeviceKey(replyText, reply, road, onMessageClosed);
  int error = unwrapIntoSession(authInfo);
  if (error != 0) {
    // Keeping the session would make every later start sign in again into
    // a session without a media key.
    showMessage(road, error, onMessageClosed);
    logoutAndReset();
    return LoginOutcome::kKeyError;
  }
  // An automatic login keeps the camera record already stored on this PC; the other roads replace
  // it with the one in the reply.
  landByMode(reply, road != LoginRoad::kAutoLogin);
  return LoginOutcome::kLanded;
}

bool landByMode(const Json::Value& reply, bool withCameraRecord) {
  switch (getInt(reply, "mode")) {
    case kModeCamera: {
      const Json::Value& camera = member(member(reply, "modeInfo"), "cameraInfo");
      // Stored before the camera home opens, so that screen starts with the new record.
      if (withCameraRecord && camera.isObject()) AccountData::getInstance()->setLocalCameraInfo(jsonToString(camera));
      return GlobalMethod::getInstance()->goToCameraHome();
    }
    case kModeViewer:
      GlobalMethod::getInstance()->goToMainScene();
      return true;
    case kModeHub:
      return GlobalMethod::getInstance()->goToHubHome();
    default:
      return false;
  }
}

void handleNetError(const EventCustonServerFrame* frame) {
  if (frame) handleNetErrorBody(frame->getBody());
}

void handleNetErrorBody(const std::string& body) {
  Json::Value value = stringToJson(body);
  // A body without a code counts as -1, which falls among the codes that cause no reaction.
  switch (LinkError::reactionTo(getInt(value, "code", -1))) {
    case LinkError::Reaction::kReconnect:
      GatewayLinkPort::get()->requestReconnect(true);
      return;
    case LinkError::Reaction::kRestartSession:
      GlobalMethod::getInstance()->restartSession();
      return;
    case LinkError::Reaction::kLoginAgain:
      // The logout waits in the close action, so session and screen stay as they are until the
      // user has closed the box.
      PopListView::showMessage(getLangString(kTextLoginAgain), "", [](cocos2d::Ref*) {
        AccountData::getInstance()->logout();
        GlobalMethod::getInstance()->goToLogin();
      });
      return;
    case LinkError::Reaction::kNone:
      return;
  }
}
