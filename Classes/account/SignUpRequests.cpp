/*
 * Builds the JSON bodies of register, lookup and login and passes them to ServerChangeMgr in RSA
 * mode, addressed to the server. They are steps of one conversation: switchToAccountServer reads
 * the lookup's reply, moves the link and tells the caller whether the login may follow. Register
 * and lookup raise the loading overlay, while the login relies on the one the lookup left up.
 */
#include "account/SignUpRequests.h"

#include "PlatformHooks.h"
#include "core/base/ByteStrings.h"
#include "core/base/FrameCmd.h"
#include "core/base/JsonFields.h"
#include "core/base/JsonText.h"
#include "core/base/UserDefaultStrings.h"
#include "core/link/GatewayFrame.h"
#include "core/session/AccountData.h"
#include "core/session/ServerChangeMgr.h"
#include "ui/dialogs/LoadingLayer.h"
#include "ui/dialogs/PopListView.h"

namespace {

constexpr int kSignUpTokenBytes = 16;

void sendToServer(uint8_t cmd, const Json::Value& body) {
  ServerChangeMgr::getInstance()->addRequest(cmd, 0, jsonToString(body), GatewayFrame::kModeRsa,
                                             GatewayFrame::kServerAddrId);
}

Json::Value credentials(const std::string& email, const std::string& password) {
  Json::Value body(Json::objectValue);
  body["email"] = email;
  body["password"] = password;
  return body;
}

}  // namespace

void SignUpRequests::sendRegister(const std::string& email, const std::string& password) {
  Json::Value body = credentials(email, password);
  body["timezone"] = getInfoString();
  LoadingLayer::show(false, true, kOverlaySeconds);
  sendToServer(FRAME_CMD_REGISTER, body);
}

void SignUpRequests::sendLookup(const std::string& email, const std::string& password) {
  Json::Value body = credentials(email, password);
  body["publicKey"] = getUserDefaultString("publicKey");
  LoadingLayer::show(false, true, kOverlaySeconds);
  sendToServer(FRAME_CMD_SERVER_LOOKUP, body);
}

void SignUpRequests::sendLogin(const std::string& email, const std::string& password, int mode) {
  std::string token = makeRandomBytes(kSignUpTokenBytes);
  Json::Value body = credentials(email, password);
  body["publicKey"] = getUserDefaultString("publicKey");
  body["mode"] = mode;
  body["token"] = bytesToHexString(token);
  // The same 16 bytes go out as 32 hex digits and stay here raw; they are set before the request
  // is queued, so the key is in place when the reply comes.
  AccountData::getInstance()->setAESKey(token);
  AccountData::getInstance()->saveCredentials(email, password);
  sendToServer(FRAME_CMD_USER_LOGIN, body);
}

bool SignUpRequests::switchToAccountServer(const Json::Value& reply) {
  const Json::Value& server = jsonfields::member(reply, "serverInfo");
  if (!jsonfields::isStatusOk(reply) || !server.isObject()) {
    LoadingLayer::hide();
    PopListView::showMessage(jsonfields::getText(reply, "message"), "", nullptr);
    return false;
  }
  // Keeps the low 16 bits, the range of a port: 8080 stays 8080, 65536 becomes 0.
  int port = jsonfields::getInt(server, "server_port") & 0xFFFF;
  ServerChangeMgr::getInstance()->switchServer(jsonfields::getText(server, "server_ip"), port);
  // The overlay stays up on this path because the login follows at once.
  return true;
}
