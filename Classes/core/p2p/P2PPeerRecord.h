// One peer this end knows: where to send to it and what was heard from it.
// A plain value; PeerSocket keeps the originals under its peers lock.
#pragma once

#include <cstdint>
#include <string>

struct P2PPeerRecord {
  int32_t id = 0;
  std::string address;  // dotted IPv4; "" while unknown
  int32_t port = 0;     // 0 while unknown
  int64_t lastSeen = 0;  // seconds since the epoch
  bool heard = false;
  bool failed = false;
  bool waiting = false;

  // A fresh record: the id, address and port given, seen now, no flags.
  void set(int32_t peerId, const std::string& addr, int32_t peerPort);
};
