/*
 * Builds the JSON bodies of camera commands, queues them to the camera's device address, and turns
 * the answer into something a screen can act on. Going out, a body function supplies the value and
 * send() serialises it into the request queue. Coming back, parseReply() reduces the text to a
 * command, a status and a message, and outcomeOf() maps those to a step, an overlay flag and the
 * words to show. No state is kept here, so pairing an answer with its request is left to the
 * caller.
 */
#include "home/DeviceCommand.h"

#include <algorithm>
#include <cctype>

#include "core/base/FrameCmd.h"
#include "core/base/JsonFields.h"
#include "core/base/JsonText.h"
#include "core/link/GatewayFrame.h"
#include "core/session/AccountData.h"
#include "core/session/ServerChangeMgr.h"
#include "ui/texts/ExtraTexts.h"
#include "ui/texts/LanguageManager.h"

namespace {

constexpr size_t kMaxSsidBytes = 32;
constexpr size_t kMinPassphrase = 8;
constexpr size_t kMaxPassphrase = 63;
constexpr size_t kHexKeyLength = 64;

constexpr int kTextOffline = 378;
constexpr int kTextFirmwareDone = 385;
constexpr int kTextFirmwareFailed = 386;
constexpr int kTextNoCard = 649;
constexpr const char* kUpgradeText = "Please upgrade your camera's firmware to the latest version.";

constexpr size_t kSizeAt = 25, kSizeLength = 5;
constexpr size_t kUsedAt = 51, kUsedLength = 4;

// substr() throws when its start lies past the end, so a short text yields the fallback instead. A
// text that ends inside the range gives what is there: 27 characters read at 25 for 5 return the
// last 2.
std::string cut(const std::string& text, size_t at, size_t length, const std::string& unknown) {
  if (at >= text.size()) return unknown;
  return text.substr(at, length);
}

// -1 matches no command or status code, so a missing or non-numeric member cannot pass for 0,
// which as a status means failure.
int numberOrMinusOne(const Json::Value& v, const char* key) {
  const Json::Value& m = jsonfields::member(v, key);
  if (!m.isIntegral() && !m.isDouble()) return -1;
  return jsonfields::getInt(v, key, -1);
}

}  // namespace

Json::Value DeviceCommand::body(int code) {
  Json::Value v(Json::objectValue);
  v["command"] = code;
  return v;
}

Json::Value DeviceCommand::wifiBody(const std::string& ssid, const std::string& password) {
  Json::Value v = body(kWifi);
  v["wifissid"] = ssid;
  v["wifipassword"] = password;
  return v;
}

Json::Value DeviceCommand::firmwareBody(const std::string& url, const std::string& md5,
                                        const std::string& version) {
  Json::Value v = body(kFirmware);
  v["url"] = url;
  v["downMd5"] = md5;
  v["version_number"] = version;
  return v;
}

bool DeviceCommand::send(const CameraInfo& camera, const Json::Value& command) {
  if (camera.id == 0 || camera.addr_id <= 0) return false;
  return ServerChangeMgr::getInstance()->addRequest(FRAME_CMD_DEVICE_COMMAND, FRAME_CMD_REQ, jsonToString(command),
                                                    GatewayFrame::kModePlain, camera.addr_id);
}

bool DeviceCommand::parseReply(const std::string& text, Reply* out) {
  Json::Value v = stringToJson(text);
  if (!v.isObject()) return false;
  out->command = numberOrMinusOne(v, "command");
  out->status = numberOrMinusOne(v, "status");
  out->message = jsonfields::getText(v, "message");
  return true;
}

DeviceCommand::WifiCheck DeviceCommand::checkWifi(const std::string& ssid, const std::string& password) {
  if (ssid.empty()) return WifiCheck::kNoSsid;
  if (ssid.size() > kMaxSsidBytes) return WifiCheck::kSsidTooLong;
  if (password.empty()) return WifiCheck::kNoPassword;
  // The two forms do not overlap: 64 characters are accepted as hex digits or not at all, since a
  // passphrase ends at 63. Bytes outside ASCII fail the printable test whether char is signed or
  // not.
  bool hexKey = password.size() == kHexKeyLength &&
                std::all_of(password.begin(), password.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
  bool printable = std::all_of(password.begin(), password.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
  bool passphrase = printable && password.size() >= kMinPassphrase && password.size() <= kMaxPassphrase;
  return hexKey || passphrase ? WifiCheck::kOk : WifiCheck::kBadPassword;
}

bool DeviceCommand::supportsSdCard(const std::string& firmware) {
  return AccountData::getInstance()->isVersionAtLeast(firmware, kSdFirmware);
}

std::string DeviceCommand::sdCardText(const std::string& message, const std::string& unknown) {
  return "SD card size:" + cut(message, kSizeAt, kSizeLength, unknown) + ", used:" +
         cut(message, kUsedAt, kUsedLength, unknown) + ".";
}

// The status is tested before the command, as the same command leads to different steps. A status
// or pairing with no branch, such as -1 or a finished kKeepsRecordings, gives the default Outcome:
// no step, and the overlay stays up.
DeviceCommand::Outcome DeviceCommand::outcomeOf(const Reply& reply) {
  using S = Step;
  auto show = [](S step, const std::string& text) { return Outcome{step, true, text}; };
  const int c = reply.command;
  if (reply.status == kDone) {
    switch (c) {
      case kFirmware: return show(S::kFirmwareDone, getLangString(kTextFirmwareDone));
      case kWifi:
      case kReboot: return show(S::kGoHome, "");
      case kSdCheck:
      case kSdCheckAlt: return Outcome{S::kQuerySdInfo, false, ""};
      case kSdInfo: return show(S::kShowSdInfo, sdCardText(reply.message, ExtraTexts::get(ExtraTexts::kUnknown)));
      case kSdFormat: return show(S::kFormatDone, "The SD card format is finished!");
      case 0: return show(S::kMessage, kUpgradeText);
      default: return Outcome{};
    }
  }
  if (reply.status == kFailed) {
    switch (c) {
      case kFirmware: return show(S::kFirmwareFailed, getLangString(kTextFirmwareFailed));
      case kSdCheck: return show(S::kMessage, "The Camera doesn't support SD card!");
      case kSdCheckAlt: return show(S::kMessage, getLangString(kTextNoCard));
      case kSdInfo: return show(S::kOfferFormat, "The SD card needs to be formatted!");
      case kSdFormat: return show(S::kMessage, "The SD card format is failed!");
      // Command 0 or -1 also lands here, so a failure that names no known command still gets a
      // text and lifts the overlay.
      default: return show(S::kMessage, getLangString(kTextOffline));
    }
  }
  if (reply.status == kNoCard && c == kSdInfo) return show(S::kMessage, getLangString(kTextNoCard));
  return Outcome{};
}
