/*
 * Picks a live route from camera type and LAN reachability, and names it.
 */
#include "player/live/LiveRouteChoice.h"

LiveRoute chooseLiveRoute(int cameraType, bool lanReachable) {
  if (cameraType == 0) return LiveRoute::kRtsp;
  if (!lanReachable) return LiveRoute::kRelay;
  return cameraType == 1 ? LiveRoute::kLan : LiveRoute::kRtsp;
}

const char* liveRouteName(LiveRoute route) {
  switch (route) {
    case LiveRoute::kRelay:
      return "relay";
    case LiveRoute::kLan:
      return "LAN";
    case LiveRoute::kRtsp:
      return "RTSP";
  }
  // Reached only by a value outside the enum.
  return "?";
}
