/*
 * Checks the text tables in English, Japanese and Chinese, both as raw entry lists and as the maps
 * built from them. The English map is compared text by text with a reference file, and the other
 * two are then held to the English ids, apart from two small sets of Japanese exceptions. The raw
 * lists are checked for order and encoding, because a map would hide duplicate or unsorted ids.
 * The tests share only the constant id sets and the helpers, so they can run in any order.
 */
#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "ui/texts/LanguageManager.h"
#include "ui/texts/UITextTable.h"

namespace {

using Table = std::map<int, std::string>;

// The reference list of English texts: "id<TAB>text", "\n" written as the
// two characters backslash and n.
Table readEnglishReference() {
  // A file that cannot be opened leaves the loop without a line and the table empty; the size
  // assertion in the first test reports that.
  std::ifstream in(std::string(ORVENDALE_SOURCE_DIR) + "/tests/ui/data/english_texts.tsv");
  Table table;
  std::string line;
  while (std::getline(in, line)) {
    size_t tab = line.find('\t');
    if (tab == std::string::npos) continue;
    std::string text = line.substr(tab + 1);
    // After a replacement p stands on the new line break, and ++p moves past it so the search goes
    // on behind it.
    for (size_t p = 0; (p = text.find("\\n", p)) != std::string::npos;) text.replace(p, 2, "\n"), ++p;
    // std::stoi throws if the part before the tab is no number. A repeated id overwrites the
    // earlier text, which shows up as a smaller table.
    table[std::stoi(line.substr(0, tab))] = text;
  }
  return table;
}

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool isValidUtf8(const std::string& s) {
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = s[i];
    int extra;
    unsigned min;
    unsigned cp;
    if (c < 0x80) { ++i; continue; }
    if ((c & 0xE0) == 0xC0) extra = 1, min = 0x80, cp = c & 0x1F;
    else if ((c & 0xF0) == 0xE0) extra = 2, min = 0x800, cp = c & 0x0F;
    else if ((c & 0xF8) == 0xF0) extra = 3, min = 0x10000, cp = c & 0x07;
    else return false;
    // i + extra is the index of the sequence's last byte. With two bytes left of a three-byte
    // character at i = 0, 0 + 2 >= 2 rejects it before the loop reads past the end.
    if (i + extra >= s.size()) return false;
    for (int k = 1; k <= extra; ++k) {
      unsigned char d = s[i + k];
      if ((d & 0xC0) != 0x80) return false;
      // Each following byte adds six bits. E3 82 AB starts with 3, becomes 0xC2 and ends as
      // 0x30AB.
      cp = (cp << 6) | (d & 0x3F);
    }
    // The smallest value for the length catches overlong forms: C0 80 decodes to 0, which is below
    // 0x80.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += extra + 1;
  }
  return true;
}

std::set<int> idsOf(const Table& t) {
  std::set<int> ids;
  for (const auto& [id, text] : t) ids.insert(id);
  return ids;
}

const std::set<int> kJapaneseOnly = {368};
// English ids that the Japanese table leaves out. With the one extra id above, the Japanese count
// is 595 - 8 + 1 = 588, so a change to either set also changes the number asserted below.
const std::set<int> kNoJapanese = {250, 251, 252, 256, 257, 264, 473, 474};

}  // namespace

TEST(UITextTable, EnglishHoldsEveryReferenceTextExactly) {
  Table reference = readEnglishReference();
  // This has to be an assertion: with an empty reference the loop below would compare nothing.
  ASSERT_EQ(reference.size(), 595u) << "reference list missing";
  Table english = LanguageManager::buildEnglishTable();
  EXPECT_EQ(english.size(), 595u);
  for (const auto& [id, text] : reference) {
    auto it = english.find(id);
    ASSERT_NE(it, english.end()) << id;
    EXPECT_EQ(it->second, text) << id;
  }
  EXPECT_EQ(idsOf(english), idsOf(reference));
  EXPECT_EQ(english.begin()->first, 1);
  EXPECT_EQ(english.rbegin()->first, 649);
}

TEST(UITextTable, TranslationsCoverTheEnglishIdsWithTheirExceptions) {
  std::set<int> english = idsOf(LanguageManager::buildEnglishTable());
  std::set<int> japaneseExpected;
  for (int id : english)
    if (!kNoJapanese.count(id)) japaneseExpected.insert(id);
  japaneseExpected.insert(kJapaneseOnly.begin(), kJapaneseOnly.end());

  EXPECT_EQ(idsOf(LanguageManager::buildChineseTable()), english);
  EXPECT_EQ(idsOf(LanguageManager::buildJapaneseTable()), japaneseExpected);
  EXPECT_EQ(LanguageManager::buildJapaneseTable().size(), 588u);
}

TEST(UITextTable, EntriesAreSortedUniqueAndValidUtf8) {
  for (auto list : {UITextTable::english(), UITextTable::japanese(), UITextTable::chinese()}) {
    // Starting at 0 with a strict comparison demands positive ids and refuses equal neighbours as
    // well as falling ones.
    int previous = 0;
    for (const UITextEntry& e : list) {
      EXPECT_GT(e.id, previous) << "duplicate or unsorted id " << e.id;
      previous = e.id;
      // Stops here on null, since the next check builds a std::string from the pointer.
      ASSERT_NE(e.text, nullptr);
      EXPECT_TRUE(isValidUtf8(e.text)) << e.id;
    }
  }
  // English must be plain ASCII. The cast matters where char is signed: a byte such as 0xC3 would
  // be negative there and pass as less than 0x80.
  for (const UITextEntry& e : UITextTable::english())
    for (const char* p = e.text; *p; ++p) EXPECT_LT(static_cast<unsigned char>(*p), 0x80) << e.id;
}

TEST(UITextTable, TranslationsAreTranslatedAndKeepTheirJoins) {
  Table english = LanguageManager::buildEnglishTable();
  for (const Table& t : {LanguageManager::buildJapaneseTable(), LanguageManager::buildChineseTable()}) {
    // Fragments that a screen joins with values keep their blanks.
    EXPECT_EQ(t.at(366).back(), ' ');
    EXPECT_EQ(t.at(367).back(), ' ');
    EXPECT_EQ(t.at(428).front(), ' ');
    EXPECT_EQ(t.at(513).front(), ' ');
    EXPECT_NE(t.at(346).find("xxx"), std::string::npos);
    // This text is empty on purpose, so the copy count below skips empty texts.
    EXPECT_EQ(t.at(275), "");
    // Most texts are real translations, not copies of the English wording.
    int copies = 0;
    for (const auto& [id, text] : t) {
      auto en = english.find(id);
      // The Japanese-only id has no English text to compare with.
      if (en == english.end()) continue;
      if (text == en->second && !text.empty()) ++copies;
      // A translation must break into as many lines as the English text, whatever its wording.
      EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), std::count(en->second.begin(), en->second.end(), '\n')) << id;
    }
    EXPECT_LT(copies, 20);
  }
}

TEST(UITextTable, DistinctEntriesWithSimilarEnglish) {
  Table english = LanguageManager::buildEnglishTable();
  EXPECT_EQ(english.at(3), "Ok");
  EXPECT_EQ(english.at(4), "OK");
  EXPECT_EQ(english.at(16), "Done");
  EXPECT_EQ(english.at(17), "DONE");
  EXPECT_EQ(english.at(27), "Logout");
  EXPECT_EQ(english.at(28), "LOGOUT");
  EXPECT_EQ(english.at(649), "SD card couldn't detected!");
}
