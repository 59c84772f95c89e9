// The UI texts built into the program, one list per language, each entry a
// text id and its UTF-8 text in ascending id order. Immutable data, safe
// from any thread; LanguageManager turns one list into the current table.
#pragma once

#include <span>

struct UITextEntry {
  int id;
  const char* text;
};

class UITextTable {
 public:
  static std::span<const UITextEntry> english();
  static std::span<const UITextEntry> japanese();
  static std::span<const UITextEntry> chinese();
};
