// One connection of the LAN stream server once its request has arrived: the
// accept thread fills it, a worker serves it and closes the socket.
#pragma once

#include <string>

struct LocalConnection {
  int socket = -1;
  // What the connection's first receive held.
  std::string request;
  // The client's address, the key of its per-host limits.
  std::string peer;
};
