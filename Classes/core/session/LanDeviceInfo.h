// One device heard on the LAN (UDP 6161). Plain value; the registry keeps
// the originals under its lock and hands out copies.
#pragma once

#include <cstdint>
#include <string>

// Kind of a LAN device, from the "name" of its detection datagram.
enum LanDeviceKind {
  kLanDeviceUnknown = 0,
  kLanDeviceCameraMode3 = 1,
  kLanDeviceCameraRing = 2,
  kLanDeviceAppleTv = 3,
  kLanDeviceGoogleTv = 4,
  kLanDevicePcCamera = 5,  // "quillmarsh_camera": a PC in camera mode
};

struct LanDeviceInfo {
  std::string address;
  std::string publickey;
  int association = 0;
  std::string serial_number;
  int kind = kLanDeviceUnknown;
  int64_t last_seen = 0;  // milliseconds
  bool fresh = false;
};
