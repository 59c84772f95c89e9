/*
 * Shows a contact sensor as one of two pictures: state is started from the stored device, the
 * values it lists are requested, and a report redraws only when onReport returns true.
 */
#include "zwave/icons/ZWaveIconContactSensorAll.h"

bool ZWaveIconContactSensorAll::initWithDevice(int deviceId) {
  ZWaveDevice device;
  if (!initCommon(deviceId, &device)) return false;
  for (const ZWaveValueKey& key : state.start(device).reads) requestValue(key);
  redraw();
  return true;
}

// The file names run opposite to the states they show.
void ZWaveIconContactSensorAll::redraw() { drawImage(state.active() ? "main_icon_close.png" : "main_icon_open.png"); }

void ZWaveIconContactSensorAll::onEvent(EventCustonServerFrame* frame) {
  Json::Value data = nodeData(frame);
  if (!data.isNull() && state.onReport(data)) redraw();
}
