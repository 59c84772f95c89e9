// One port mapping of an Internet gateway device. A plain value.
#pragma once

#include <string>

struct PortMappingEntry {
  std::string internalClient;  // LAN IPv4 address the mapping points to
  std::string internalPort;
  std::string externalPort;
  std::string protocol;  // "TCP" or "UDP"
  std::string description;
};
