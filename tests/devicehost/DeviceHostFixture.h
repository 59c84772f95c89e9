// Values and small helpers the device-host tests share: one definition each,
// so tests compiled together agree on what a name means.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/LoopbackConnect.h"

using Bytes = std::vector<uint8_t>;

// The camera whose recordings the storage and upload tests follow.
constexpr int kCamera = 42;
// A camera of the gateway stand-in's fixture account.
constexpr int kCameraId = 11;
// The camera the controller under test runs as.
constexpr int kOwnCamera = 41;
// Two viewers asking for the same camera.
constexpr int kViewerA = 9001;
constexpr int kViewerB = 9002;

// Sixteen-byte keys: the account's media key, the key a recording camera
// seals its packets with, and the server's key for the headers.
const std::string kMediaKey = "fedcba9876543210";
const std::string kCameraKey = "camera-key-16byt";
const std::string kHeaderKey = "server-key-16byt";

// The command the device sends once a cloud upload is saved.
constexpr int kSavedCmd = 87;
// How long a round trip through the gateway stand-in may take.
constexpr int kWaitMs = 20000;

inline int connectTo(int port) { return testsupport::connectLoopback(port); }

inline Bytes bytesOf(const std::string& s) { return Bytes(s.begin(), s.end()); }
