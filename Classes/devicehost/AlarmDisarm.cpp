/*
 * Asks for confirmation and a password, has the server check the password, and only then calls the
 * disarm hook. The password box passes its text to verify, which queues the request and joins the
 * event bus, where onEvent receives the reply. waiting_ lets one check run at a time, and finish
 * clears it. The hook has to be set beforehand, otherwise a correct password ends in a message.
 */
#include "devicehost/AlarmDisarm.h"

#include <json/value.h>

#include "cocos2d.h"
#include "core/base/FrameCmd.h"
#include "core/base/JsonFields.h"
#include "core/base/JsonText.h"
#include "core/bus/EventCustonListenerManager.h"
#include "core/bus/EventCustonServerFrame.h"
#include "core/link/GatewayFrame.h"
#include "core/session/ServerChangeMgr.h"
#include "ui/dialogs/PopEditBox.h"
#include "ui/dialogs/PopListView.h"
#include "ui/texts/LanguageManager.h"

namespace {
constexpr int kTextDisarmQuestion = 166;  // "Are your sure to disarm your system?"
constexpr int kTextPassword = 7;          // "Password"
constexpr int kTextPasswordInvalid = 516; // "The password is invalid!"
}  // namespace

AlarmDisarm::DisarmHook& AlarmDisarm::disarmHook() {
  static DisarmHook hook;
  return hook;
}

void AlarmDisarm::setDisarmHook(DisarmHook hook) { disarmHook() = std::move(hook); }

AlarmDisarm* AlarmDisarm::getInstance() {
  static AlarmDisarm* instance = new AlarmDisarm();
  return instance;
}

void AlarmDisarm::ask() {
  PopListView::showConfirm(
      getLangString(kTextDisarmQuestion), "", nullptr,
      [](cocos2d::Ref*, PopListView::ButtonType) {
        PopEditBox::show([](std::string password) { AlarmDisarm::getInstance()->verify(password); }, "",
                         getLangString(kTextPassword), "", true, true, true);
      },
      nullptr);
}

void AlarmDisarm::verify(const std::string& password) {
  if (password.empty() || waiting_) return;
  Json::Value body(Json::objectValue);
  body["password"] = password;
  if (!ServerChangeMgr::getInstance()->addRequest(FRAME_CMD_USER_VERIFY_PASSWORD, 0, jsonToString(body),
                                                  GatewayFrame::kModeAes, GatewayFrame::kServerAddrId)) {
    PopListView::showMessage("", "", nullptr);
    return;
  }
  // Set only after the request was taken: a refused request gets no reply, so nothing would clear
  // the flag and later attempts would be dropped at the top.
  waiting_ = true;
  abm::EventCustonListenerManager::getInstance()->addListener(this);
  reply_.waitFor(FRAME_CMD_USER_VERIFY_PASSWORD);
}

void AlarmDisarm::onEvent(EventCustonServerFrame* frame) {
  AwaitedReply::Outcome outcome = reply_.take(frame);
  if (outcome == AwaitedReply::Outcome::kPending) return;
  // Runs before the outcome is examined, so each way out below has left the bus and allows another
  // attempt. A pending outcome has already returned and keeps waiting.
  finish();
  if (outcome == AwaitedReply::Outcome::kLinkError) return;
  Json::Value reply = stringToJson(frame->getBody());
  if (!jsonfields::isStatusOk(reply)) {
    PopListView::showMessage(jsonfields::getText(reply, "message"), "", nullptr);
    return;
  }
  // The server answers every check with status 1; the verdict is its own member.
  if (!jsonfields::getBool(reply, "isVerified")) {
    PopListView::showMessage(getLangString(kTextPasswordInvalid), "", nullptr);
    return;
  }
  // A missing hook and a hook that could not send the disarm end in the same message.
  if (!disarmHook() || !disarmHook()()) PopListView::showMessage("", "", nullptr);
}

void AlarmDisarm::finish() {
  waiting_ = false;
  abm::EventCustonListenerManager::getInstance()->removeListener(this);
}
