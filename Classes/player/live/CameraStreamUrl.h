// The address of a camera's own stream (RTSP or HTTP), built from its record
// for the live player's URL mode. Every part comes from server data: only
// the stream protocols, a plain host name or IPv4 address, a port in range
// and a bounded path make an address; credentials are percent-encoded and
// never appear in the redacted form used for logs. No state; any thread.
#pragma once

#include <string>

#include "core/session/CameraInfo.h"

struct CameraStreamUrl {
  std::string url;       // empty: no URL route for this camera
  std::string redacted;  // the same without credentials, for logs
};

// localIp: this PC's IPv4 address on the gateway link; a camera whose
// "cameraIP" shares its prefix up to the last '.' is reached on the LAN
// address and port of its parameters, any other at its record's address.
CameraStreamUrl buildCameraStreamUrl(const CameraInfo& camera, const std::string& localIp);
