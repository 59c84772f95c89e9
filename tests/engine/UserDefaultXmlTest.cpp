// The settings file's layout: files the earlier reader wrote load with
// every value exact, and are written again byte for byte; damaged files of
// every kind the disk produces are refused without reading past the bytes.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "base/UserDefaultXml.h"

using cocos2d::UserDefaultXml;

namespace {

// Written by the settings store of earlier versions from the values below.
const std::string kEarlierFile =
    "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n"
    "<userDefaultRoot>\n"
    "    <entry key=\"12-34\">per-user</entry>\n"
    "    <entry key=\"Control\">a&#x01;&#x1F;&#x09;b&#x0A;c&#x0D;d</entry>\n"
    "    <entry key=\"Empty\"></entry>\n"
    "    <entry key=\"Entity\">&amp;#x41;</entry>\n"
    "    <entry key=\"High\">\x7f\xff</entry>\n"
    "    <entry key=\"Mode\">1</entry>\n"
    "    <entry key=\"Token\">a&amp;b&lt;c&gt;d&quot;e&apos;f</entry>\n"
    "    <entry key=\"Username\">  two  spaces  </entry>\n"
    "    <entry key=\"Utf8\">\xe5\xbc\xa0\xe4\xb8\x89</entry>\n"
    "    <entry key='k&quot;&lt;&amp;&apos;&gt;'>v</entry>\n"
    "</userDefaultRoot>\n";

// Listed in a different order from the file, whose entries are in byte order of their keys:
// digits, capitals, then lower case. Entity is decoded once only, so &amp;#x41; becomes the text
// &#x41; and not the letter A. The last but one key contains a double quote, which makes the
// writer put the attribute in single quotes. High shows that bytes which are not valid UTF-8 pass
// through unescaped.
const UserDefaultXml::Values kEarlierValues = {
    {"Mode", "1"},
    {"Empty", ""},
    {"Username", "  two  spaces  "},
    {"Token", "a&b<c>d\"e'f"},
    {"Entity", "&#x41;"},
    {"Control", std::string("a\x01\x1f\tb\nc\rd")},
    {"Utf8", "\xe5\xbc\xa0\xe4\xb8\x89"},
    {"12-34", "per-user"},
    {"k\"<&'>", "v"},
    {"High", "\x7f\xff"},
};

// Passes the length along, so zero bytes inside the input count as content and do not end it
// early.
bool read(const std::string& bytes, UserDefaultXml::Values* values, std::string* error = nullptr) {
  return UserDefaultXml::read(bytes.data(), bytes.size(), values, error);
}

}  // namespace

TEST(UserDefaultXml, EarlierFilesLoadExactlyAndAreWrittenTheSame) {
  UserDefaultXml::Values values;
  ASSERT_TRUE(read(kEarlierFile, &values));
  EXPECT_EQ(values, kEarlierValues);
  EXPECT_EQ(UserDefaultXml::write(kEarlierValues), kEarlierFile);
  EXPECT_EQ(UserDefaultXml::write({}), "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<userDefaultRoot />\n");
  // Emptied first, so that entries left from the earlier read cannot be mistaken for ones read
  // from the empty document.
  values.clear();
  ASSERT_TRUE(read(UserDefaultXml::write({}), &values));
  EXPECT_TRUE(values.empty());
}

TEST(UserDefaultXml, ValuesOfSpacesAndOtherEdgesComeBackExactly) {
  // Values made only of white space must not be trimmed away, and text that looks like markup must
  // come back as text: "&amp;" has to be escaped again, to &amp;amp;, to survive. An empty key is
  // a key like others.
  const UserDefaultXml::Values cases = {
      {"Spaces", "   "}, {"Space", " "}, {"Newlines", "\n\n"}, {"Markup", "<![CDATA[x]]>"}, {"Amp", "&amp;"},
      {"Key with spaces", "v"}, {"", "empty key"}, {"Tab\tkey", "\t"},
  };
  UserDefaultXml::Values back;
  ASSERT_TRUE(read(UserDefaultXml::write(cases), &back));
  EXPECT_EQ(back, cases);
}

// A well-formed document is accepted even when nothing in it is usable: read() returns true and
// the values stay empty. An entry without a key is skipped and does not stop the ones after it.
TEST(UserDefaultXml, OtherDocumentsHoldOnlyWhatIsAnEntry) {
  struct Case {
    const char* name;
    std::string bytes;
    UserDefaultXml::Values values;
  } cases[] = {
      {"another root", "<settings><entry key=\"a\">1</entry></settings>", {}},
      {"entry without key", "<userDefaultRoot><entry>1</entry><entry key=\"b\">2</entry></userDefaultRoot>",
       {{"b", "2"}}},
      {"later entry wins", "<userDefaultRoot><entry key=\"a\">1</entry><entry key=\"a\">2</entry></userDefaultRoot>",
       {{"a", "2"}}},
      {"other elements", "<userDefaultRoot><x key=\"a\">1</x><entry key=\"c\">3</entry></userDefaultRoot>",
       {{"c", "3"}}},
  };
  for (const Case& c : cases) {
    UserDefaultXml::Values values;
    EXPECT_TRUE(read(c.bytes, &values)) << c.name;
    EXPECT_EQ(values, c.values) << c.name;
  }
}

TEST(UserDefaultXml, DamagedFilesAreRefused) {
  // Three bytes complete the first character; the fourth is the lead byte of the next.
  std::string cut = kEarlierFile.substr(0, kEarlierFile.find("\xe5\xbc\xa0") + 4);  // inside a character
  // The fixed seed makes the noise the same on every run, so a failure can be repeated.
  std::mt19937 random(7);
  std::string noise(4096, '\0');
  for (char& c : noise) c = static_cast<char>(random());
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"ends inside a multi-byte character", cut},
      {"ends inside an attribute", std::string("\x3c\x3e\x3c\x65\x20\x6b\x3d\x22\xd2", 9)},
      {"empty", ""},
      {"zeros", std::string(1 << 16, '\0')},
      {"random", noise},
      {"cut tag", "<userDefaultRoot><entry"},
      {"unclosed root", "<userDefaultRoot><entry key=\"a\">1</entry>"},
  };
  for (const Case& c : cases) {
    // Fresh for each case, so a message found in error comes from this read.
    UserDefaultXml::Values values;
    std::string error;
    EXPECT_FALSE(read(c.bytes, &values, &error)) << c.name;
    EXPECT_FALSE(error.empty()) << c.name;
  }
}
