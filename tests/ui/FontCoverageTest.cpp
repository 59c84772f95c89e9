// Every character of every UI text must have a glyph in the font its language
// is drawn with, or it shows as the font's missing-glyph box. fontconfig's own
// tools read the fonts' character maps.
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "support/TempDir.h"
#include "ui/texts/LanguageManager.h"

namespace {

using Ranges = std::vector<std::pair<unsigned, unsigned>>;

// The charset of the face fontconfig picks for a family, as code point ranges.
Ranges charsetOf(const std::string& family) {
  std::string match;
  if (testsupport::runCommand("fc-match -f '%{file}|%{index}' '" + family + "'", &match) != 0) return {};
  size_t bar = match.find('|');
  if (bar == std::string::npos) return {};
  std::string charset;
  std::string query = "fc-query -i " + match.substr(bar + 1) + " --format '%{charset}' '" + match.substr(0, bar) + "'";
  if (testsupport::runCommand(query, &charset) != 0) return {};
  Ranges ranges;
  std::istringstream in(charset);
  std::string item;
  while (in >> item) {
    size_t dash = item.find('-');
    unsigned first = std::stoul(item.substr(0, dash), nullptr, 16);
    unsigned last = dash == std::string::npos ? first : std::stoul(item.substr(dash + 1), nullptr, 16);
    ranges.emplace_back(first, last);
  }
  return ranges;
}

std::set<unsigned> codePointsOf(const std::map<int, std::string>& table) {
  std::set<unsigned> points;
  for (const auto& [id, text] : table) {
    for (size_t i = 0; i < text.size();) {
      unsigned char c = text[i];
      int extra = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
      unsigned cp = extra == 0 ? c : c & (0x3F >> extra);
      for (int k = 1; k <= extra && i + k < text.size(); ++k) cp = (cp << 6) | (text[i + k] & 0x3F);
      if (cp != '\n') points.insert(cp);
      i += extra + 1;
    }
  }
  return points;
}

bool covered(const Ranges& ranges, unsigned cp) {
  for (const auto& [first, last] : ranges)
    if (cp >= first && cp <= last) return true;
  return false;
}

}  // namespace

TEST(FontCoverage, EveryTextCharacterHasAGlyphInItsFont) {
  const std::pair<const char*, std::map<int, std::string>> cases[] = {
      {"Liberation Sans", LanguageManager::buildEnglishTable()},
      {"Noto Sans CJK JP", LanguageManager::buildJapaneseTable()},
      {"Noto Sans CJK SC", LanguageManager::buildChineseTable()},
  };
  for (const auto& [family, table] : cases) {
    Ranges ranges = charsetOf(family);
    ASSERT_FALSE(ranges.empty()) << "no charset for " << family;
    std::string missing;
    for (unsigned cp : codePointsOf(table))
      if (!covered(ranges, cp)) missing += " U+" + std::to_string(cp);
    EXPECT_EQ(missing, "") << family;
  }
}
