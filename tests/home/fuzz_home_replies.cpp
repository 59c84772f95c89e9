// The home screens' readers of server and camera replies on arbitrary bytes:
// system-message lists, device-command replies, firmware-version offers and
// a camera's stored parameters read into its settings rows (the video
// column's sizes, bitrates and frame rates among them), event-list
// pages read into rows, an IP camera's parameters and the hub list read
// into its form, and a camera list and a hub's parameters read by the hub
// screens.
// Whatever the bytes, no crash or throw, and an offer that is made is
// always well formed. Input: byte 0 picks the reader, the rest is the body.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/base/JsonFields.h"
#include "core/base/JsonText.h"
#include "home/CameraSettingsForm.h"
#include "home/DeviceCommand.h"
#include "ui/events/EventPage.h"
#include "ui/events/EventRow.h"
#include "home/FirmwareOffer.h"
#include "home/HubLayout.h"
#include "home/HubSettingsForm.h"
#include "home/UpdateCameraInfo.h"
#include "home/IpCameraForm.h"
#include "home/SystemMessage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  std::string body(reinterpret_cast<const char*>(data + 1), size - 1);
  switch (data[0] % 7) {
    case 0: {
      for (const SystemMessage& m : SystemMessage::listFrom(stringToJson(body))) {
        if (m.title.size() > body.size()) __builtin_trap();
      }
      break;
    }
    case 1: {
      DeviceCommand::Reply reply;
      DeviceCommand::parseReply(body, &reply);
      DeviceCommand::sdCardText(reply.message, "?");
      break;
    }
    case 2: {
      FirmwareOffer offer;
      if (FirmwareOffer::fromReply(stringToJson(body), -1, "ABC", &offer)) {
        if (offer.url.rfind("https://", 0) != 0 || offer.md5.size() != 32) __builtin_trap();
        if (!FirmwareOffer::isVersionText(offer.version)) __builtin_trap();
      }
      break;
    }
    case 3: {
      // Every index the rows show lies inside their choices.
      CameraInfo camera;
      camera.id = 1;
      camera.type = 1;
      camera.parameters = body;
      CameraSettingsForm form = CameraSettingsForm::fromCamera(camera);
      if (form.alarmMode < 0 || form.alarmMode > 4 || form.sensorType < 0 || form.sensorType > 2 ||
          form.level < 0 || form.level > 2 || form.bandwidth < 0 || form.bandwidth > 1)
        __builtin_trap();
      // The manual video rows likewise, and a resolution picked from them.
      if (form.frameRate < 0 || form.frameRate > CameraSettingsForm::kLastFrameRate || form.bitrate < 0 ||
          form.bitrate > 6 || form.motionSensitivity < 0 || form.motionSensitivity > 10)
        __builtin_trap();
      if (form.resolution >= 0 && !form.chosenSize()) __builtin_trap();
      if (!form.videoSizes.empty()) form.chooseResolution(form.videoSizes.back().index);
      CameraSettingsForm::monthlyGigabytes(form.videoSize, form.bitrate);
      form.bandwidth = 1;
      bool reboot = true;
      form.body(camera, "", &reboot);
      if (reboot) __builtin_trap();
      break;
    }
    case 4: {
      Json::Value events;
      if (!EventPage::eventsOf(stringToJson(body), "2024-01-05", &events)) break;
      for (const Json::Value& event : events) {
        EventRow row = EventRow::fromEvent(event, EventRow::Rules::kCamera);
        EventRow::ttlText(row.expiredTime, 1700000000);
        if (EventRow::fromEvent(event, EventRow::Rules::kAccount).expiredTime != 0) __builtin_trap();
      }
      break;
    }
    case 5: {
      // The hub list and the camera's parameters from the same bytes; a
      // save of what the rows show keeps any hub the form matched.
      std::vector<HubChoice> hubs = IpCameraForm::hubChoices(stringToJson(body));
      CameraInfo camera;
      camera.id = 1;
      camera.type = IpCameraForm::formType(static_cast<int>(size % 3), -1);
      camera.name = "x";
      camera.parameters = body;
      IpCameraForm form = IpCameraForm::fromCamera(camera, hubs);
      if (form.hubIndex >= static_cast<int>(hubs.size())) __builtin_trap();
      if (form.problem(camera) == 0) form.body(camera, hubs);
      UpdateCameraInfo::adminAddress(body, "192.168.1.5");
      for (const HubChoice& hub : hubs) UpdateCameraInfo::ftpServerOf(&hub);
      break;
    }
    case 6: {
      // The hub's rows: only cameras at this address, and a saved siren is
      // always the number 0 or 1 with the other parameters kept.
      for (const HubLayout::CameraEntry& e : HubLayout::hubCameras(jsonfields::member(stringToJson(body), "list"), 950)) {
        if (e.addr_id != 950 || e.id <= 0 || (e.type != 1 && e.type != 2)) __builtin_trap();
      }
      bool on = HubSettingsForm::isSirenOn(body);
      Json::Value saved = stringToJson(HubSettingsForm::withSiren(body, on));
      if (!saved.isObject() || !saved["siren"].isInt() || saved["siren"].asInt() != (on ? 1 : 0)) __builtin_trap();
      if (HubSettingsForm::cleanName(body).size() > HubSettingsForm::kMaxNameLength * 4) __builtin_trap();
      break;
    }
  }
  return 0;
}
