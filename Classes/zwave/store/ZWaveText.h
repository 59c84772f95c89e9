// UI text ids the Z-Wave screens show. Constants only.
#pragma once

namespace zwavetext {
constexpr int kOffline = 431;        // "Your Camera/Z-Wave controller may be offline!"
constexpr int kRemoved = 525;        // "This device has been removed"
constexpr int kCannotConnect = 611;  // "Cannot connect to server. Please try again Later!"
constexpr int kName = 420;           // "Name"
constexpr int kHub = 421;            // "Hub"
constexpr int kConfiguration = 424;  // "Configuration"
constexpr int kDevice = 427;         // "The zwave Device"
constexpr int kDeleted = 428;        // " has been deleted"
constexpr int kDeleteFailed = 429;   // "Delete failed, please try again."
constexpr int kHubTitle = 498;       // "ZWAVE HUB"
}  // namespace zwavetext
