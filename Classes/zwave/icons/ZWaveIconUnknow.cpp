/*
 * Shows the caption and one fixed picture, and requests nothing.
 */
#include "zwave/icons/ZWaveIconUnknow.h"

bool ZWaveIconUnknow::initWithDevice(int deviceId) {
  ZWaveDevice device;
  if (!initCommon(deviceId, &device)) return false;
  drawImage("main_icon_unknow.png");
  return true;
}
