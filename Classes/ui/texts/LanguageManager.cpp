/*
 * Keeps one lazily created manager whose table maps text ids to strings of the current language.
 * The first access reads the stored choice and passes it to setLanguage, which fills the table,
 * sets the shared font and menu width globals and writes the choice back. Widgets read those
 * globals while they are built, so the manager has to exist before the first widget that uses
 * them.
 */
#include "ui/texts/LanguageManager.h"

#include <span>

#include "cocos2d.h"
#include "ui/base/LayoutValues.h"
#include "ui/texts/UITextTable.h"

namespace {

constexpr const char* kLanguageKey = "Language";
constexpr const char* kEnglishFont = "fonts/arial.ttf";
constexpr const char* kJapaneseFont = "fonts/MS-PGothic.ttf";
constexpr const char* kChineseFont = "fonts/TTAiQingXiJ_0.ttf";
// English and Japanese menu captions are longer than the Chinese ones.
constexpr float kWideMenuExtra = 40.0f;

// Indexed by language number minus one, so the order must follow kEnglish, kJapanese, kChinese.
constexpr int kLanguageNameIds[] = {597, 598, 599};  // English, Japanese, Chinese

LanguageManager* instance = nullptr;

// Copies a built-in list into a map. With a repeated id the first entry wins, because emplace does
// not overwrite.
std::map<int, std::string> toTable(std::span<const UITextEntry> entries) {
  std::map<int, std::string> table;
  for (const UITextEntry& e : entries) table.emplace(e.id, e.text);
  return table;
}

}  // namespace

std::string getLangString(int id) { return LanguageManager::getInstance()->getText(id); }

LanguageManager* LanguageManager::getInstance() {
  if (instance) return instance;
  instance = new LanguageManager();
  int stored = cocos2d::UserDefault::getInstance()->getIntegerForKey(kLanguageKey, 0);
  // 0 is the default given to the read and means that no choice is stored yet.
  instance->setLanguage(stored == 0 ? kEnglish : stored);
  return instance;
}

void LanguageManager::destroyInstance() {
  delete instance;
  instance = nullptr;
}

std::string LanguageManager::getText(int id) const {
  // Uses find because operator[] would insert an empty entry for an unknown id, and this method is
  // const.
  auto it = table_.find(id);
  return it == table_.end() ? std::string() : it->second;
}

void LanguageManager::setLanguage(int language) {
  // language_ is 0 in a new manager, so the first call gets past this test and builds the table.
  // Later calls with the current language cost nothing.
  if (language == language_ && language_ != 0) return;
  // An unknown id is English in every respect, menu width included, so the
  // layout does not depend on whether the value came from a stale setting.
  if (language != kJapanese && language != kChinese) language = kEnglish;
  language_ = language;
  table_.clear();
  // Computed afresh from the screen width on each change; adding to the old value would widen the
  // menu with every switch.
  leftPartWidth = screenWidth * 0.5f;
  switch (language_) {
    case kJapanese:
      table_ = buildJapaneseTable();
      uiFontName = kJapaneseFont;
      leftPartWidth += kWideMenuExtra;
      break;
    case kChinese:
      table_ = buildChineseTable();
      uiFontName = kChineseFont;
      break;
    default:
      table_ = buildEnglishTable();
      uiFontName = kEnglishFont;
      leftPartWidth += kWideMenuExtra;
      break;
  }
  uiFontSize = 32.0f;
  uiSmallFontSize = 22.0f;
  cocos2d::UserDefault* settings = cocos2d::UserDefault::getInstance();
  settings->setIntegerForKey(kLanguageKey, language_);
  // The choice must survive a crash right after the settings screen closes.
  if (!settings->flush()) cocos2d::log("LanguageManager: could not save the language %d", language_);
}

std::string LanguageManager::getLanguageName() const {
  // Chinese is 3, giving index 2 and text id 599. The name is then read from the current table.
  int index = (language_ == kJapanese || language_ == kChinese) ? language_ - 1 : 0;
  return getLangString(kLanguageNameIds[index]);
}

std::map<int, std::string> LanguageManager::buildEnglishTable() { return toTable(UITextTable::english()); }
std::map<int, std::string> LanguageManager::buildJapaneseTable() { return toTable(UITextTable::japanese()); }
std::map<int, std::string> LanguageManager::buildChineseTable() { return toTable(UITextTable::chinese()); }
