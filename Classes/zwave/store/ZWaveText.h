// UI text ids the Z-Wave screens show. Constants only.
#pragma once

namespace zwavetext {
constexpr int kOffline = 431;        // "Your Camera/Z-Wave controller may be offline!"
constexpr int kRemoved = 525;        // "This device has been removed"
constexpr int kCannotConnect = 611;  // "Cannot connect to server. Please try again Later!"
}  // namespace zwavetext
