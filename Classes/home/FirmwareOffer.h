// A firmware version a camera may be moved to: where the camera downloads
// it, its digest and its version, as the server's versions reply (8) lists
// it; and the decisions whether to offer it. The camera downloads and runs
// what the offer names, so only a well-formed offer from the server itself
// is ever made. Value type; UI thread.
#pragma once

#include <string>

#include <json/value.h>

#include "core/session/CameraInfo.h"

struct FirmwareOffer {
  std::string url;
  std::string md5;
  std::string version;

  // The model code of a serial number: the text before its first "-".
  static std::string modelOf(const std::string& serial);
  // The camera's serial number and firmware from its parameters text.
  static std::string serialOf(const std::string& parameters);
  static std::string firmwareOf(const std::string& parameters);

  // Asks the server for the versions of the camera's model (request 8).
  // False, and nothing sent, when its serial number names no model (no
  // "-"): the caller says so at once instead of waiting for an answer that
  // cannot come.
  static bool askVersions(const CameraInfo& camera);

  // From a reply 8: only the server's (sender -1), "status" 1, the first
  // "versions" entry of the model, with an https address, a 32-hex-digit
  // digest and a version of digits and dots. False: no offer.
  static bool fromReply(const Json::Value& reply, int sender, const std::string& model, FirmwareOffer* out);

  // True when `latest` is a higher version than `current` (both three
  // numbers joined by dots, compared as numbers: 2.2.26 equals 002.002.026).
  static bool isNewer(const std::string& latest, const std::string& current);
  static bool isVersionText(const std::string& text);

  // The home screen's offer: a latest version of the model is known and its
  // first number is above the camera's.
  static bool isMajorUpdate(const std::string& firmware, const std::string& model);
};
