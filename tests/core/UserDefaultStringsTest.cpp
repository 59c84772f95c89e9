#include "core/base/UserDefaultStrings.h"

#include <string>

#include <gtest/gtest.h>

#include "cocos2d.h"
#include "support/TempDir.h"

using std::string_literals::operator""s;

TEST(UserDefaultStrings, PublicKeyIsStoredAsBase64AndSecretsOutsideTheSettings) {
  testsupport::WritableHome home;
  setUserDefaultString("abc", "publicKey");
  EXPECT_EQ(cocos2d::UserDefault::getInstance()->getStringForKey("publicKey"), "YWJj");
  EXPECT_EQ(getUserDefaultString("publicKey"), "abc");

  std::string pem = "-----BEGIN RSA PRIVATE KEY-----\nMIIC\0\xff\n"s;
  setUserDefaultString(pem, "privateKey");
  setUserDefaultString("00ff", "Token");
  EXPECT_EQ(getUserDefaultString("privateKey"), pem);
  EXPECT_EQ(getUserDefaultString("Token"), "00ff");
  EXPECT_EQ(cocos2d::UserDefault::getInstance()->getStringForKey("privateKey", "absent"), "absent");
  EXPECT_EQ(cocos2d::UserDefault::getInstance()->getStringForKey("Token", "absent"), "absent");
  setUserDefaultString("", "Token");
  EXPECT_EQ(getUserDefaultString("Token"), "");

  // Other keys, including near misses, are kept as they are.
  setUserDefaultString("abc", "PublicKey");
  setUserDefaultString("7", "UserId");
  EXPECT_EQ(cocos2d::UserDefault::getInstance()->getStringForKey("PublicKey"), "abc");
  EXPECT_EQ(getUserDefaultString("UserId"), "7");

  // Absent, empty or damaged values read as "".
  cocos2d::UserDefault::getInstance()->setStringForKey("publicKey", "");
  EXPECT_EQ(getUserDefaultString("publicKey"), "");
  cocos2d::UserDefault::getInstance()->setStringForKey("publicKey", "!!!");
  EXPECT_EQ(getUserDefaultString("publicKey"), "");
  setUserDefaultString("", "privateKey");
  EXPECT_EQ(getUserDefaultString("privateKey"), "");
}

TEST(UserDefaultStrings, KeyPairSurvivesARestart) {
  testsupport::WritableHome home;
  setUserDefaultString("pem text", "privateKey");
  ASSERT_TRUE(cocos2d::UserDefault::getInstance()->flush());
  cocos2d::UserDefault::destroyInstance();
  EXPECT_EQ(getUserDefaultString("privateKey"), "pem text");
}
