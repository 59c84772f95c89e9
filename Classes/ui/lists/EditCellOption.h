// One choice of a settings row: the key the screen stores or sends and the
// text shown. Plain value; any thread.
#pragma once

#include <string>

struct EditCellOption {
  std::string key;
  std::string text;
};
