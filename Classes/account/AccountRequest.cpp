/*
 * Passes requests to ServerChangeMgr or straight to the gateway link, and turns reply frames into
 * JSON and message boxes. A screen queues a request, later tests the incoming frame with isReply
 * or isServerReply, then reads it through body and isSuccess.
 */
#include "account/AccountRequest.h"

#include "core/base/JsonFields.h"
#include "core/base/JsonText.h"
#include "core/bus/EventCustonServerFrame.h"
#include "core/link/GatewayFrame.h"
#include "core/link/GatewayLinkPort.h"
#include "core/session/ServerChangeMgr.h"
#include "ui/dialogs/LoadingLayer.h"
#include "ui/dialogs/PopListView.h"
#include "ui/texts/CommonTextIds.h"
#include "ui/texts/LanguageManager.h"

bool AccountRequest::queue(uint8_t cmd, const std::string& body) {
  // A refused request returns before the overlay goes up, since no reply would come for it. After
  // success the screen itself takes the overlay down when the reply arrives, as AddUsers::onEvent
  // does.
  if (!ServerChangeMgr::getInstance()->addRequest(cmd, 0, body, GatewayFrame::kModeAes, GatewayFrame::kServerAddrId)) {
    showText(kTextCannotConnect);
    return false;
  }
  LoadingLayer::show(false, true, kWaitSeconds);
  return true;
}

bool AccountRequest::queue(uint8_t cmd, const Json::Value& body) { return queue(cmd, jsonToString(body)); }

bool AccountRequest::queueQuietly(uint8_t cmd, const Json::Value& body) {
  return ServerChangeMgr::getInstance()->addRequest(cmd, 0, jsonToString(body), GatewayFrame::kModeAes,
                                                    GatewayFrame::kServerAddrId);
}

bool AccountRequest::sendNow(uint8_t cmd, const Json::Value& body, int mode) {
  return GatewayLinkPort::get()->sendFrame(cmd, 0, jsonToString(body), mode, GatewayFrame::kServerAddrId);
}

// These screens ask only the server: the same command relayed from another
// address answers nothing of theirs.
bool AccountRequest::isReply(EventCustonServerFrame* frame, uint8_t cmd) { return AwaitedReply::isReplyOf(frame, cmd); }

bool AccountRequest::isServerReply(EventCustonServerFrame* frame) {
  return AwaitedReply::isReplyFrom(frame, GatewayFrame::kServerAddrId);
}

// A null frame is not parsed and leaves wellFormed false, so it ends like malformed text: as a
// null JSON value. Callers need no separate check for either.
Json::Value AccountRequest::body(EventCustonServerFrame* frame) {
  bool wellFormed = false;
  Json::Value value = frame ? stringToJson(frame->getBody(), &wellFormed) : Json::Value();
  return wellFormed ? value : Json::Value();
}

bool AccountRequest::isSuccess(const Json::Value& reply) { return jsonfields::isStatusOk(reply); }

void AccountRequest::showServerMessage(const Json::Value& reply) {
  showMessage(jsonfields::getText(reply, "message"));
}

void AccountRequest::showText(int textId) { showMessage(getLangString(textId)); }

void AccountRequest::showMessage(const std::string& message) { PopListView::showMessage(message, "", nullptr); }
