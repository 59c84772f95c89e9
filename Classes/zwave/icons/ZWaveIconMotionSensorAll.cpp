/*
 * Switches between a motion and an idle picture as state judges the stored values and later
 * reports.
 */
#include "zwave/icons/ZWaveIconMotionSensorAll.h"

bool ZWaveIconMotionSensorAll::initWithDevice(int deviceId) {
  ZWaveDevice device;
  if (!initCommon(deviceId, &device)) return false;
  drawImage("main_icon_stop.png");
  ZWaveSensorStart::Result start = state.start(device);
  for (const ZWaveValueKey& key : start.reads) requestValue(key);
  // When start.read is false, the idle picture drawn above stays until onReport returns true.
  if (start.read) redraw();
  return true;
}

void ZWaveIconMotionSensorAll::redraw() {
  shownMotion = state.active();
  drawImage(shownMotion ? "main_icon_motion.png" : "main_icon_stop.png");
}

void ZWaveIconMotionSensorAll::onEvent(EventCustonServerFrame* frame) {
  Json::Value data = nodeData(frame);
  if (!data.isNull() && state.onReport(data)) redraw();
}
