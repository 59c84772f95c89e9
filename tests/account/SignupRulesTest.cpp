// The signed-out screens' pure rules: the social sign-in's address encoding
// and callback reading, the registration form's checks and the tutorial's
// placement by screen height.
#include <gtest/gtest.h>

#include <string>

#include "account/OauthLogin.h"
#include "account/RegisterScene.h"
#include "account/TutorialScene.h"

namespace {

TEST(UrlEncode, KeepsUnreservedAndEscapesTheRest) {
  struct Row {
    std::string in;
    std::string out;
  };
  const Row rows[] = {
      {"", ""},
      {"AZaz09-_.~", "AZaz09-_.~"},
      {"a b", "a+b"},
      {"/auth?x=1&y", "%2Fauth%3Fx%3D1%26y"},
      {"caf\xc3\xa9", "caf%C3%A9"},                      // UTF-8 bytes, upper-case hex
      {"\xe6\x97\xa5\xe6\x9c\xac", "%E6%97%A5%E6%9C%AC"},  // Japanese
      {std::string("\0+%", 3), "%00%2B%25"},
  };
  for (const Row& r : rows) EXPECT_EQ(urlEncode(r.in), r.out) << r.in;
}

TEST(OauthCallback, ReadsTypeUuidAndStateInAnyOrder) {
  struct Row {
    const char* text;
    const char* type;
    const char* uuid;
    const char* state;
    bool hasState;
  };
  const Row rows[] = {
      {"uuid=123&type=google&state=n1", "google", "123", "n1", true},
      {"state=n1&type=google&uuid=123", "google", "123", "n1", true},
      {"type=&uuid=123", "", "123", "", false},               // empty type value
      {"type&uuid=123", "", "123", "", false},                // a piece without "=" counts as absent
      {"type=twitter&type=google&uuid=9", "google", "9", "", false},  // later pieces win
      {"typo=x&uuid=1&TYPE=y", "", "1", "", false},            // names match exactly
      {"type=a=b&uuid=1", "a=b", "1", "", false},              // only the first "=" splits
      {"", "", "", "", false},
      {"&&&", "", "", "", false},
  };
  for (const Row& r : rows) {
    OauthLogin::Callback c = OauthLogin::parseCallback(r.text);
    EXPECT_EQ(c.type, r.type) << r.text;
    EXPECT_EQ(c.uuid, r.uuid) << r.text;
    EXPECT_EQ(c.state, r.state) << r.text;
    EXPECT_EQ(c.hasState, r.hasState) << r.text;
  }
}

TEST(RegistrationForm, RulesInOrder) {
  struct Row {
    const char* email;
    const char* password;
    int refusal;
  };
  const Row rows[] = {
      {"", "", 138},                         // both empty: before any pattern check
      {"", "abc1234", 138},
      {"new@example.org", "", 138},
      {"not-an-address", "abc", 139},        // the address is checked before the password
      {"new@example.org", "abc1234", 0},     // 7 letters and digits with both
      {"new@example.org", "abcdefg", 140},   // letters only
      {"new@example.org", "1234567", 140},   // digits only
      {"new@example.org", "abc 1234", 140},  // a blank inside
      {"new@example.org", "abc123", 140},    // 6 characters
      {"new@example.org", "pässwört1", 0},   // any non-blank characters count
  };
  for (const Row& r : rows) {
    EXPECT_EQ(RegisterScene::checkForm(r.email, r.password), r.refusal) << r.email << " / " << r.password;
  }
}

TEST(TutorialPlacement, DotsAndSkipButtonByHeightClass) {
  struct Row {
    float height;
    float dotsY;
    float skipY;
  };
  const Row rows[] = {
      {853, 20, 40},    // this platform's design height
      {900, 20, 40},
      {1000, 45, 65},   // e = 50: 25 + 20, 25 + 40
      {1136, 81, 51},   // d = 3: 1 + 80, 1 + 50
      {1400, 132, 79.2f},
  };
  for (const Row& r : rows) {
    TutorialScene::Placement p = TutorialScene::placementFor(640, r.height);
    EXPECT_FLOAT_EQ(p.dots.x, 0) << r.height;
    EXPECT_FLOAT_EQ(p.dots.y, r.dotsY) << r.height;
    EXPECT_FLOAT_EQ(p.skip.x, 540) << r.height;
    EXPECT_FLOAT_EQ(p.skip.y, r.skipY) << r.height;
  }
}

}  // namespace
