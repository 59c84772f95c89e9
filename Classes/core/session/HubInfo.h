// One hub of the account. Plain value; copies go to any thread.
#pragma once

#include <string>

struct HubInfo {
  int id = -1;  // -1 marks the empty record
  int account_id = 0;
  int type = 0;
  std::string name;
  std::string parameters;  // JSON text
  int addr_id = 0;
  int is_activated = 0;
  int spare_int = 0;  // nothing fills it
};
