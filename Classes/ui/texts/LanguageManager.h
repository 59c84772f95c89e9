// Owns the text table of the current UI language and the language-dependent
// layout values (font, font sizes, menu width); remembers the choice under
// "Language". UI thread only: no lock.
#pragma once

#include <map>
#include <string>

// The text of a UI text id in the current language; "" when there is none.
std::string getLangString(int id);

class LanguageManager {
 public:
  static constexpr int kEnglish = 1;
  static constexpr int kJapanese = 2;
  static constexpr int kChinese = 3;

  static LanguageManager* getInstance();
  // Forgets the instance so the next getInstance starts as a new process
  // would (reads "Language" again). For tests only.
  static void destroyInstance();

  std::string getText(int id) const;
  void setLanguage(int language);
  int getLanguage() const { return language_; }
  // The current language's name, in that language.
  std::string getLanguageName() const;

  static std::map<int, std::string> buildEnglishTable();
  static std::map<int, std::string> buildJapaneseTable();
  static std::map<int, std::string> buildChineseTable();

 private:
  LanguageManager() = default;

  std::map<int, std::string> table_;
  int language_ = 0;
};
