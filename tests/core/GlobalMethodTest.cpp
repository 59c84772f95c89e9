// The form validators: fixed tables of accepted and refused texts, and the
// e-mail pattern checked against grep's own extended-grammar engine.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/TempDir.h"
#include "ui/frame/GlobalMethod.h"

namespace {

struct Case {
  std::string text;
  bool invalid;
};

const std::vector<Case> kEmails = {
    {"a.b@c.de", false},
    {"a@b.c", true},           // last label of one letter
    {"a\\b@c.de", false},      // backslash is one of the local part's characters
    {"first-last+tag@mail.example.org", false},
    {"under_score@x-y.com", false},
    {"a@b", true},             // no last label
    {"", true},
    {"a b@c.de", true},        // a blank
    {"a..b@c.de", true},       // empty dot group
    {".a@c.de", true},
    {"a@c.d3", true},          // last label must be letters
    {"a@c.x-y.de", true},      // only the first domain label may hold "-"
    {"a@@c.de", true},
    {"ab@c.de ", true},
    {"a@c.museum", false},
    {std::string(250, 'a') + "@c.de", true},  // longer than an address can be
};

TEST(GlobalMethodValidators, EmailTable) {
  for (const Case& c : kEmails) {
    EXPECT_EQ(GlobalMethod::isInvalidEmail(c.text), c.invalid) << "\"" << c.text << "\"";
  }
}

// grep -E is an independent implementation of the same grammar: every line
// it accepts the validator must accept, and the reverse.
TEST(GlobalMethodValidators, EmailPatternAgreesWithGrep) {
  testsupport::TempDir dir;
  std::string lines;
  std::vector<std::string> texts;
  for (const Case& c : kEmails) {
    if (c.text.empty() || c.text.size() > 100) continue;
    texts.push_back(c.text);
    lines += c.text + "\n";
  }
  ASSERT_TRUE(testsupport::writeFile(dir.file("addresses"), lines));
  ASSERT_TRUE(testsupport::writeFile(
      dir.file("pattern"),
      R"(^[_A-Za-z0-9\+-]+(\.[_A-Za-z0-9\+-]+)*@[A-Za-z0-9-]+(\.[A-Za-z0-9]+)*(\.[A-Za-z]{2,})$)"
      "\n"));
  std::string out;
  int rc = testsupport::runCommand("LC_ALL=C grep -E -n -f '" + dir.file("pattern") + "' '" +
                                       dir.file("addresses") + "'",
                                   &out);
  ASSERT_TRUE(rc == 0 || rc == 1) << rc;  // 1: no line matched
  std::vector<bool> grepAccepts(texts.size(), false);
  size_t pos = 0;
  while (pos < out.size()) {
    size_t colon = out.find(':', pos);
    size_t end = out.find('\n', pos);
    if (colon == std::string::npos || end == std::string::npos) break;
    size_t line = std::stoul(out.substr(pos, colon - pos));
    if (line >= 1 && line <= texts.size()) grepAccepts[line - 1] = true;
    pos = end + 1;
  }
  for (size_t i = 0; i < texts.size(); ++i) {
    EXPECT_EQ(!GlobalMethod::isInvalidEmail(texts[i]), grepAccepts[i]) << "\"" << texts[i] << "\"";
  }
}

TEST(GlobalMethodValidators, PasswordTable) {
  const std::vector<Case> cases = {
      {"abc1234", false},        // seven, both kinds
      {"1234abc", false},
      {"a1b2c3d4e5", false},
      {"abcdefg", true},         // letters only
      {"1234567", true},         // digits only
      {"abc123", true},          // six characters
      {"abc 1234", true},        // a blank inside
      {"abc1234\t", true},
      {"", true},
      {"\xc3\xa9\xc3\xa9" "12345", true},  // no ASCII letter
      {"p\xc3\xa4ss1234", false},          // non-ASCII is not white space
      {std::string(1000, 'a') + "1", false},
      {std::string(5000, 'a') + "1", true},  // beyond what the form takes
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GlobalMethod::isInvalidPassword(c.text), c.invalid) << "\"" << c.text.substr(0, 20) << "\"";
  }
}

TEST(GlobalMethodValidators, UserNameTable) {
  const std::vector<Case> cases = {
      {"a", false},
      {"user_01", false},
      {std::string(16, 'x'), false},
      {std::string(17, 'x'), true},
      {"", true},
      {"with-dash", true},
      {"with space", true},
      {"dot.name", true},
      {std::string(100000, 'x'), true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GlobalMethod::isInvalidUserName(c.text), c.invalid) << "\"" << c.text.substr(0, 20) << "\"";
  }
}

// Input of any length gives an answer, never a crash.
TEST(GlobalMethodValidators, HugeInputIsRefusedCleanly) {
  std::string huge;
  for (int i = 0; i < 50000; ++i) huge += "a.";
  huge += "a@b.cd";
  EXPECT_TRUE(GlobalMethod::isInvalidEmail(huge));
  EXPECT_TRUE(GlobalMethod::isInvalidPassword(std::string(200000, 'a') + "1"));
}

}  // namespace
