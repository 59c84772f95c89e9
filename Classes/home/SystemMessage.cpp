/*
 * Reads the news entries out of a server reply, shows one in a pop-up and reports the button the
 * user chose. Each of the three pop-up callbacks hands its own answer to ackSystemMessage, which
 * tries the live link first and the request queue second.
 */
#include "home/SystemMessage.h"

#include <cstdlib>

#include "core/base/FrameCmd.h"
#include "core/base/JsonFields.h"
#include "core/base/JsonText.h"
#include "core/link/GatewayFrame.h"
#include "core/link/GatewayLinkPort.h"
#include "core/session/ServerChangeMgr.h"
#include "ui/dialogs/ExternalLink.h"
#include "ui/dialogs/PopNewsView.h"

namespace {

constexpr size_t kMaxIdDigits = 9;  // stays inside int

// Text that is empty, longer than nine digits or holds anything but digits gives 0: "42" becomes
// 42, "-5" and "4 2" become 0. An id that is not text goes through getInt.
int idOf(const Json::Value& entry) {
  const Json::Value& id = jsonfields::member(entry, "id");
  if (id.isString()) {
    std::string text = id.asString();
    if (text.empty() || text.size() > kMaxIdDigits || text.find_first_not_of("0123456789") != std::string::npos)
      return 0;
    return std::atoi(text.c_str());
  }
  return jsonfields::getInt(entry, "id");
}

}  // namespace

std::vector<SystemMessage> SystemMessage::listFrom(const Json::Value& reply) {
  std::vector<SystemMessage> out;
  const Json::Value& list = jsonfields::member(reply, "list");
  if (!list.isArray()) return out;
  for (const Json::Value& entry : list) {
    if (!entry.isObject()) continue;
    out.push_back({idOf(entry), jsonfields::getText(entry, "title"), jsonfields::getText(entry, "content"),
                   jsonfields::getText(entry, "url")});
  }
  return out;
}

void showSystemMessagePopup(const SystemMessage& message) {
  // Copied because the callbacks run later, when the caller's message may be gone.
  int id = message.id;
  std::string url = message.url;
  PopNewsView::show(
      message.title, message.content, [id] { ackSystemMessage(id, newsaction::kLater); },
      [id, url] {
        ackSystemMessage(id, newsaction::kOk);
        if (!url.empty()) ExternalLink::open(url, ExternalLink::Kind::kServer);
      },
      [id] { ackSystemMessage(id, newsaction::kDone); });
}

void ackSystemMessage(int newsId, const std::string& action) {
  Json::Value entry(Json::objectValue);
  entry["news_id"] = newsId;
  entry["action"] = action;
  Json::Value body(Json::arrayValue);
  body.append(entry);
  std::string text = jsonToString(body);
  // A true result ends the job here; queueing as well would report the same answer twice.
  if (GatewayLinkPort::get()->sendFrame(FRAME_CMD_ACTIVITY_LOG, FRAME_CMD_REQ, text, GatewayFrame::kModeAes,
                                        GatewayFrame::kServerAddrId))
    return;
  ServerChangeMgr::getInstance()->addRequest(FRAME_CMD_ACTIVITY_LOG, FRAME_CMD_REQ, text, GatewayFrame::kModeAes,
                                             GatewayFrame::kServerAddrId);
}
