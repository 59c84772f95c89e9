// Which road a camera's live picture takes. No state; any thread.
#pragma once

enum class LiveRoute {
  kRelay,  // the gateway asks the camera to push through the data channel
  kLan,    // a PC camera's local stream server on this LAN (TCP 18080)
  kRtsp,   // the camera's own stream, read by the player itself
};

// type 0: an IP camera without a hub, always read directly. type 1: a PC
// running as a camera, its LAN stream when it was seen fresh on the LAN.
// Other types (IP cameras behind a hub): their stream when the LAN probe
// reached it. Everything else goes through the relay.
LiveRoute chooseLiveRoute(int cameraType, bool lanReachable);
const char* liveRouteName(LiveRoute route);
