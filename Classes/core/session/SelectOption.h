// One choice of a pick list: the value a screen stores or sends, and the text
// it shows. Plain value, copied freely on any thread.
#pragma once

#include <string>

struct SelectOption {
  std::string value;
  std::string text;
};
