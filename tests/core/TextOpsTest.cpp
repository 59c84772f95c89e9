#include "core/base/TextOps.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

using std::string_literals::operator""s;

TEST(TextOps, SplitKeepsEveryPiece) {
  struct Case {
    std::string text, delimiter;
    std::vector<std::string> pieces;
  };
  const Case cases[] = {
      {"a:b:c", ":", {"a", "b", "c"}},
      {"abc", ":", {"abc"}},
      {"a,,b", ",", {"a", "", "b"}},
      {"a,b,", ",", {"a", "b", ""}},
      {",a", ",", {"", "a"}},
      {"", ",", {""}},
      {"a<>b<>", "<>", {"a", "b", ""}},
      {"a\0b\0c"s, "\0"s, {"a", "b", "c"}},
      // An empty delimiter would never advance: the text is one piece.
      {"abc", "", {"abc"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(splitString(c.text, c.delimiter), c.pieces) << c.text << " at " << c.delimiter;
  }
}

TEST(TextOps, ReplaceAllTerminates) {
  struct Case {
    std::string text, search, replacement, result;
  };
  const Case cases[] = {
      {"a-b-c", "-", "+", "a+b+c"},
      {"aaa", "a", "", ""},
      {"hello", "x", "y", "hello"},
      {"a\r\nb\r\n", "\r\n", "\n", "a\nb\n"},
      // The replacement holds the search text: each original occurrence is
      // replaced once instead of looping for ever.
      {"a.b", ".", "..", "a..b"},
      {"xx", "x", "xx", "xxxx"},
      // An empty search matches nowhere.
      {"abc", "", "z", "abc"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(replaceAll(c.text, c.search, c.replacement), c.result) << c.text;
  }
}

TEST(TextOps, TrimAndExtension) {
  EXPECT_EQ(trimSpaces("  a b  "), "a b");
  EXPECT_EQ(trimSpaces("\ta "), "\ta");
  EXPECT_EQ(trimSpaces("a\n "), "a\n");
  EXPECT_EQ(trimSpaces("   "), "");
  EXPECT_EQ(trimSpaces(""), "");
  EXPECT_EQ(removeFileExtension("clip.fm"), "clip");
  EXPECT_EQ(removeFileExtension("a.tar.gz"), "a.tar");
  EXPECT_EQ(removeFileExtension("noext"), "");
  EXPECT_EQ(removeFileExtension(".hidden"), "");
  EXPECT_EQ(removeFileExtension(""), "");
}

TEST(TextOps, IgnoreCaseComparesAsciiOnly) {
  EXPECT_TRUE(startsWithIgnoreCase("RTSP://cam", "rtsp://"));
  EXPECT_TRUE(startsWithIgnoreCase("abc", ""));
  EXPECT_FALSE(startsWithIgnoreCase("ab", "abc"));
  EXPECT_FALSE(startsWithIgnoreCase("xabc", "abc"));
  EXPECT_TRUE(containsIgnoreCase("Front Door", "DOOR"));
  EXPECT_TRUE(containsIgnoreCase("abc", ""));
  EXPECT_FALSE(containsIgnoreCase("abc", "abcd"));
  // Bytes of UTF-8 ("\xc3\x84" is A-umlaut) and GBK stay as they are: no
  // Latin-1 mapping may fold 0xC4 onto 0xE4 inside a multi-byte character.
  EXPECT_FALSE(containsIgnoreCase("\xc4\xe3", "\xe4\xe3"));
  EXPECT_FALSE(startsWithIgnoreCase("\xc3\x84x", "\xe3\x84"));
  EXPECT_TRUE(containsIgnoreCase("\xc4\xe3" "ABC", "\xc4\xe3" "abc"));
}
