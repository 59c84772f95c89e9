// Frame commands and the sealing mode several of the stand-in gateway's
// handlers send or answer: one definition each.
#pragma once

#include <cstdint>

namespace gatewaypeer {

constexpr uint8_t kCmdDeviceCheck = 4;
constexpr uint8_t kCmdLogin = 17;
constexpr uint8_t kCmdRelogin = 18;
constexpr uint8_t kCmdBroadcast = 64;
constexpr uint8_t kCmdEvents = 66;
constexpr uint8_t kCmdFileData = 86;
constexpr uint8_t kCmdHubUpdate = 114;
constexpr uint8_t kCmdDriveTokens = 136;
// A frame sealed with the session's AES key.
constexpr uint8_t kModeAes = 0xFE;

}  // namespace gatewaypeer
