#include "account/SignUpFlow.h"

#include "account/AccountTextIds.h"
#include "account/SignUpRequests.h"
#include "core/base/FrameCmd.h"
#include "core/base/JsonFields.h"
#include "core/base/JsonText.h"
#include "core/bus/EventCustonServerFrame.h"
#include "core/link/GatewayFrame.h"
#include "ui/dialogs/LoadingLayer.h"
#include "ui/dialogs/PopListView.h"
#include "ui/frame/GlobalMethod.h"
#include "ui/texts/CommonTextIds.h"
#include "ui/texts/LanguageManager.h"

namespace {

constexpr int kTextRegistered = 144;

}  // namespace

void SignUpFlow::keep(const std::string& email, const std::string& password) {
  email_ = email;
  password_ = password;
}

void SignUpFlow::forget() {
  email_.clear();
  password_.clear();
}

void SignUpFlow::sendRegister() { SignUpRequests::sendRegister(email_, password_); }

void SignUpFlow::sendLookup() { SignUpRequests::sendLookup(email_, password_); }

void SignUpFlow::sendLogin() {
  // Sending nothing would leave the lookup's overlay up for two minutes:
  // the reason is shown at once instead.
  int mode = screen_.loginMode ? screen_.loginMode() : 0;
  if (mode == 0) {
    LoadingLayer::hide();
    PopListView::showMessage(getLangString(kTextAlert), getLangString(kTextModeError), nullptr);
    return;
  }
  if (email_.empty() || password_.empty()) {
    LoadingLayer::hide();
    PopListView::showMessage(getLangString(kTextIncomplete), "", nullptr);
    return;
  }
  SignUpRequests::sendLogin(email_, password_, mode);
  // Once the login is on its way the screen has no use for the password.
  password_.assign(password_.size(), '\0');
  password_.clear();
}

void SignUpFlow::onEvent(EventCustonServerFrame* frame) {
  // The lookup names the host and the account this PC signs in to: only
  // the server's own answer counts, never a frame relayed from elsewhere.
  if (!frame || frame->getType() != 1 || frame->getSender() != GatewayFrame::kServerAddrId) return;
  uint8_t cmd = frame->getCmd();
  if (cmd != FRAME_CMD_REGISTER && cmd != FRAME_CMD_SERVER_LOOKUP && cmd != FRAME_CMD_USER_LOGIN) return;
  Json::Value reply = stringToJson(frame->getBody());
  if (cmd == FRAME_CMD_REGISTER) {
    onRegisterReply(reply);
  } else if (cmd == FRAME_CMD_SERVER_LOOKUP) {
    if (SignUpRequests::switchToAccountServer(reply)) sendLogin();
  } else {
    onLoginReply(frame->getBody(), reply);
  }
}

void SignUpFlow::onRegisterReply(const Json::Value& reply) {
  LoadingLayer::hide();
  if (jsonfields::isStatusOk(reply)) {
    box_.hold(PopListView::showMessage(getLangString(kTextRegistered), "", [this](cocos2d::Ref*) { sendLookup(); }));
    return;
  }
  box_.hold(PopListView::showMessage(jsonfields::getText(reply, "message"), "", [this](cocos2d::Ref*) {
    password_.clear();
    if (screen_.showForm) screen_.showForm();
  }));
}

void SignUpFlow::onLoginReply(const std::string& payload, const Json::Value& reply) {
  LoadingLayer::hide();
  if (!jsonfields::isStatusOk(reply)) {
    GlobalMethod::getInstance()->goToLogin();
    return;
  }
  completeLogin(payload, reply, screen_.road, screen_.logout);
}
