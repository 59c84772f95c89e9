// One screen's save of a device (153) and its wait for the answer: the
// overlay while it waits, and only the reply about this device ends the
// wait, once. A confirmed save goes into the store and a box leads to the
// device's screen. A member of the screen that saves; UI thread only.
#pragma once

#include <string>

#include <json/value.h>

class ZWaveDeviceSaveWait {
 public:
  static constexpr const char* kSavedText = "Saved successfully!";
  static constexpr int kOverlaySeconds = 120;

  // The device, and the name its screen is shown under once the save is
  // confirmed.
  void setDevice(int id, const char* viewName) {
    deviceId = id;
    deviceViewName = viewName;
  }

  // Sends the save; a box says why when the name is empty (nothing sent)
  // or the link refused it. True when the save went out.
  bool start(const std::string& name, const Json::Value& config);
  // A 153 reply from the server. True when it was the answer this wait
  // expected (whatever its status); other replies change nothing.
  bool onReply(const Json::Value& body);

  bool isWaiting() const { return waiting; }
  bool isConfirmed() const { return confirmed; }

 private:
  int deviceId = 0;
  const char* deviceViewName = "";
  bool waiting = false;
  bool confirmed = false;
};
