// Request 88 to one of the service's own cameras: the bodies of each
// command, the queueing to the camera's device address, the reading of its
// reply, and the checks made before some commands go out. Stateless; UI
// thread (the request queue is the UI thread's).
#pragma once

#include <string>

#include <json/value.h>

#include "core/session/CameraInfo.h"

class DeviceCommand {
 public:
  enum Code {
    kWifi = 1,
    kFirmware = 2,
    kReboot = 3,
    kSdCheck = 4,
    kSdCheckAlt = 5,  // never sent; a camera may answer a check with it
    kSdInfo = 6,
    kSdFormat = 7,
    kKeepsRecordings = 10,
  };
  enum Status { kFailed = 0, kDone = 1, kNoCard = 2 };

  // A reply 88 as read: -1 for a member that is missing or not a number.
  struct Reply {
    int command = -1;
    int status = -1;
    std::string message;
  };

  enum class WifiCheck { kOk, kNoSsid, kSsidTooLong, kNoPassword, kBadPassword };

  // {"command": code} and no further keys.
  static Json::Value body(int code);
  static Json::Value wifiBody(const std::string& ssid, const std::string& password);
  static Json::Value firmwareBody(const std::string& url, const std::string& md5, const std::string& version);

  // Queued (never sent directly), unencrypted, to the camera's own address;
  // false and nothing queued for a camera without one.
  static bool send(const CameraInfo& camera, const Json::Value& body);

  // Never throws; false when the body is no JSON object.
  static bool parseReply(const std::string& body, Reply* out);

  // An SSID of 1 to 32 bytes; a WPA passphrase of 8 to 63 characters or
  // 64 hex digits. The camera leaves its network on this command, so a
  // value it cannot join strands it off-line.
  static WifiCheck checkWifi(const std::string& ssid, const std::string& password);

  // The SD-card commands need firmware 002.002.026 or later.
  static bool supportsSdCard(const std::string& firmware);
  static constexpr const char* kSdFirmware = "002.002.026";

  // "SD card size:<size>, used:<used>." from the fixed positions of a reply 6
  // message (size at 25..29, used at 51..54); a part the message does not
  // reach reads `unknown`.
  static std::string sdCardText(const std::string& message, const std::string& unknown);

  // What a settings screen does with its camera's reply, by status and
  // command: the overlay, the next step and the text to show.
  enum class Step {
    kNothing,         // not an answer to act on
    kMessage,         // show the text
    kGoHome,          // the camera is rebooting or rejoining: back home
    kQuerySdInfo,     // the check went well: ask for the card's figures (overlay stays)
    kShowSdInfo,      // the figures, with a "Format" button
    kOfferFormat,     // the text, with a "Format" button
    kFormatDone,      // the text; closing it asks for the figures again
    kFirmwareDone,    // the text; from the wait page, back home
    kFirmwareFailed,  // the text; from the wait page, back home
  };
  struct Outcome {
    Step step = Step::kNothing;
    bool hideOverlay = false;
    std::string text;
  };
  static Outcome outcomeOf(const Reply& reply);
};
