/*
 * Turns a camera's serial number into a versions request, the server's reply into a checked offer,
 * and two version texts into a decision. askVersions sends the model taken from the serial number,
 * and fromReply later looks for the entry of the model its caller passes. Nothing is remembered
 * between the two, so the caller must keep the camera or its model until the reply comes.
 */
#include "home/FirmwareOffer.h"

#include <algorithm>
#include <cctype>

#include "core/base/GlobalValues.h"
#include "core/base/JsonFields.h"
#include "core/base/JsonText.h"
#include "core/base/TextOps.h"
#include "core/link/GatewayFrame.h"
#include "core/base/FrameCmd.h"
#include "core/session/AccountData.h"
#include "core/session/ServerChangeMgr.h"

namespace {

constexpr size_t kMd5HexLength = 32;
constexpr size_t kMaxVersionLength = 32;

bool isHex(const std::string& text) {
  // True for an empty text as well; fromReply tests the length besides. The cast matters because
  // isxdigit is undefined for negative char values.
  return std::all_of(text.begin(), text.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

bool isHttps(const std::string& url) {
  if (url.size() <= 8 || url.compare(0, 8, "https://") != 0) return false;
  return std::none_of(url.begin(), url.end(), [](char c) {
    unsigned char u = static_cast<unsigned char>(c);
    return u <= 0x20 || u == 0x7F;
  });
}

}  // namespace

std::string FirmwareOffer::modelOf(const std::string& serial) { return splitString(serial, "-").front(); }

std::string FirmwareOffer::serialOf(const std::string& parameters) {
  return jsonfields::getText(stringToJson(parameters), "serial_number");
}

std::string FirmwareOffer::firmwareOf(const std::string& parameters) {
  return jsonfields::getText(stringToJson(parameters), "firmware");
}

bool FirmwareOffer::askVersions(const CameraInfo& camera) {
  std::vector<std::string> pieces = splitString(serialOf(camera.parameters), "-");
  // "AB-12" gives two pieces and asks for "AB"; "AB12" gives one piece and sends nothing.
  if (pieces.size() < 2 || pieces.front().empty()) return false;
  Json::Value body(Json::objectValue);
  body["type"] = pieces.front();
  return ServerChangeMgr::getInstance()->addRequest(FRAME_CMD_FIRMWARE_VERSIONS, FRAME_CMD_REQ, jsonToString(body),
                                                    GatewayFrame::kModeAes, GatewayFrame::kServerAddrId);
}

bool FirmwareOffer::isVersionText(const std::string& text) {
  if (text.empty() || text.size() > kMaxVersionLength) return false;
  if (!std::all_of(text.begin(), text.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)) || c == '.'; }))
    return false;
  std::vector<std::string> parts = splitString(text, ".");
  // "2.2.26" passes; "2.2" and "2..26" do not.
  return parts.size() == 3 && std::none_of(parts.begin(), parts.end(), [](const std::string& p) { return p.empty(); });
}

bool FirmwareOffer::fromReply(const Json::Value& reply, int sender, const std::string& model, FirmwareOffer* out) {
  if (sender != GatewayFrame::kServerAddrId || !jsonfields::isStatusOk(reply) || model.empty()) return false;
  const Json::Value& versions = jsonfields::member(reply, "versions");
  if (!versions.isArray()) return false;
  for (const Json::Value& entry : versions) {
    if (jsonfields::getText(entry, "type") != model) continue;
    FirmwareOffer offer{jsonfields::getText(entry, "url"), jsonfields::getText(entry, "md5"),
                        jsonfields::getText(entry, "version_number")};
    bool wellFormed = isHttps(offer.url) && offer.md5.size() == kMd5HexLength && isHex(offer.md5) &&
                      isVersionText(offer.version);
    // The model's first entry decides: when it is malformed, later entries of the same model are
    // not tried and out stays untouched.
    if (!wellFormed) return false;
    *out = offer;
    return true;
  }
  return false;
}

bool FirmwareOffer::isNewer(const std::string& latest, const std::string& current) {
  if (!isVersionText(latest) || !isVersionText(current)) return false;
  // Asks the reverse question, so equal versions give false: 2.2.26 is already at least 2.2.26.
  return !AccountData::getInstance()->isVersionAtLeast(current, latest);
}

bool FirmwareOffer::isMajorUpdate(const std::string& firmware, const std::string& model) {
  // Without a well-formed latest version for the model there is nothing to compare with, so no
  // update is offered.
  if (model.empty() || !isVersionText(jsonfields::getText(versionInfo, model.c_str()))) return false;
  return AccountData::getInstance()->compareWithLatestVersion(firmware, model) == 1;
}
