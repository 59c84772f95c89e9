/*
 * Splits a length-prefixed reply into JSON and payload; a 3-byte body with n = 2 passes and leaves
 * the payload empty.
 */
#include "player/recorded/HubFileReply.h"

#include "core/base/JsonText.h"

bool HubFileReply::parse(const std::string& body, HubFileReply* out) {
  if (body.empty()) return false;
  size_t n = static_cast<uint8_t>(body[0]);
  if (n >= body.size()) return false;
  bool wellFormed = false;
  out->json = stringToJson(body.substr(1, n), &wellFormed);
  if (!wellFormed || !out->json.isObject()) return false;
  out->payload = body.substr(1 + n);
  return true;
}
