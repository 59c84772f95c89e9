// The home screens' readers of server and camera replies on arbitrary bytes:
// system-message lists, device-command replies, firmware-version offers and
// a camera's stored parameters read into its settings rows, event-list
// pages read into rows, and an IP camera's parameters and the hub list read
// into its form.
// Whatever the bytes, no crash or throw, and an offer that is made is
// always well formed. Input: byte 0 picks the reader, the rest is the body.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/base/JsonText.h"
#include "home/CameraSettingsForm.h"
#include "home/DeviceCommand.h"
#include "ui/EventPage.h"
#include "ui/EventRow.h"
#include "home/FirmwareOffer.h"
#include "home/IpCameraForm.h"
#include "home/SystemMessage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  std::string body(reinterpret_cast<const char*>(data + 1), size - 1);
  switch (data[0] % 6) {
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
      break;
    }
  }
  return 0;
}
