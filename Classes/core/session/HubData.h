// This PC's own hub record (mode 3): name, parameters and the siren flag.
// UI thread mostly; every field is under the record lock.
#pragma once

#include <string>

#include "core/base/LinuxLock.h"
#include "core/session/HubInfo.h"

class HubData {
 public:
  // From the login reply's "modeInfo" text ("hubInfo").
  void parseHubInfo(const std::string& modeInfo);
  // From a hub update's "info" object.
  void updateInfo(const std::string& hubJson);
  // Name, parameters and siren from the object itself.
  void updateNameAndSiren(const std::string& hubJson);

  HubInfo getHubInfo();
  std::string getHubInfoJson();
  std::string getName();
  bool isSirenOn();
  void setName(const std::string& name);
  void setSiren(bool on);

 private:
  void fillFrom(const std::string& text, bool fullRecord);

  LinuxLock lock_;
  std::string hubText_;
  std::string name_;
  bool siren_ = true;
  HubInfo hub_;
};
