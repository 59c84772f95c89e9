// Secrets an older build kept in clear in the settings file move to the
// secret store on first read and leave nothing behind there; a move that
// cannot complete keeps the clear value rather than losing it.
#include "core/base/SecretSettings.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "cocos2d.h"
#include "core/base/SecretStore.h"
#include "core/base/UserDefaultStrings.h"
#include "core/session/AccountData.h"
#include "support/TempDir.h"

namespace {

const char kSecretToken[] = "00112233445566778899aabbccddeeff";
const char kPem[] =
    "-----BEGIN RSA PRIVATE KEY-----\n"
    "MIICXAIBAAKBgQDLegacyPrivateKeyBodyLine1\n"
    "-----END RSA PRIVATE KEY-----\n";
const char kCode[] = "Kx7pQ2mN9aBc";

std::string base64(const std::string& text) {
  char* encoded = nullptr;
  int n = cocos2d::base64Encode(reinterpret_cast<const unsigned char*>(text.data()),
                                static_cast<unsigned int>(text.size()), &encoded);
  std::string out(encoded, static_cast<size_t>(n));
  free(encoded);
  return out;
}

std::string entry(const std::string& key, const std::string& value) {
  return "<entry key=\"" + key + "\">" + value + "</entry>";
}

// Refuses everything, as a store on a full or broken disk would.
class BrokenStore : public SecretStore {
 public:
  bool read(const std::string&, std::string*) override { return false; }
  bool write(const std::string&, const std::string&) override { return false; }
  bool erase(const std::string&) override { return false; }
};

class SecretSettingsTest : public ::testing::Test {
 protected:
  void TearDown() override { SecretStore::install(nullptr); }

  cocos2d::UserDefault* settings() { return cocos2d::UserDefault::getInstance(); }
  std::string settingsPath() { return cocos2d::FileUtils::getInstance()->getWritablePath() + "UserDefault.xml"; }
  std::string settingsBytes() { return testsupport::readFile(settingsPath()); }
  bool inSettings(const std::string& key) { return settings()->getStringForKey(key.c_str(), "absent") != "absent"; }

  // The settings file of an install from before the secret store, as that
  // build wrote it; the store reads it on first use.
  void writeLegacySettings(const std::string& entries) {
    cocos2d::UserDefault::destroyInstance();
    ASSERT_TRUE(testsupport::writeFile(
        settingsPath(), "<?xml version=\"1.0\" encoding=\"utf-8\" ?><userDefaultRoot>" + entries +
                            "</userDefaultRoot>"));
  }

  testsupport::WritableHome home;
};

TEST_F(SecretSettingsTest, LegacyClearValuesMoveOnFirstReadAndTheSettingsFileKeepsNoneOfThem) {
  const std::string publicB64 = base64("-----BEGIN PUBLIC KEY-----\nMIGf\n-----END PUBLIC KEY-----\n");
  writeLegacySettings(entry("Mode", "1") + entry("UserId", "7") + entry("Token", kSecretToken) +
                      entry("privateKey", base64(kPem)) + entry("publicKey", publicB64) + entry("42-7", kCode) +
                      entry("42-8", "") + entry("Username", "ada@example.org"));
  ASSERT_NE(settingsBytes().find(kSecretToken), std::string::npos);

  AccountData::resetInstanceForTest();
  AccountData* session = AccountData::getInstance();
  session->setAccountId(42);
  // Read through the callers the program has: a start-up that resumes the
  // session, the login step that opens the device key, the code screens.
  struct Read {
    const char* what;
    std::string value;
    std::string expected;
  };
  const std::vector<Read> reads = {
      {"token", SecretSettings::load(SecretSettings::kToken), kSecretToken},
      {"private key", getUserDefaultString("privateKey"), kPem},
      {"security code", session->getUserAuthKey(7), kCode},
      {"empty security code", session->getUserAuthKey(8), ""},
  };
  for (const Read& r : reads) EXPECT_EQ(r.value, r.expected) << r.what;

  std::string bytes = settingsBytes();
  for (const std::string& secret : {std::string(kSecretToken), base64(kPem), std::string("LegacyPrivateKeyBody"),
                                    std::string(kCode), std::string("\"Token\""), std::string("\"privateKey\""),
                                    std::string("\"42-7\""), std::string("\"42-8\"")}) {
    EXPECT_EQ(bytes.find(secret), std::string::npos) << secret << " still in " << bytes;
  }
  // What is not a secret stays where it was.
  EXPECT_NE(bytes.find(publicB64), std::string::npos);
  EXPECT_NE(bytes.find("ada@example.org"), std::string::npos);
  EXPECT_EQ(settings()->getIntegerForKey("UserId"), 7);

  // A restart reads the moved values from the secret store.
  cocos2d::UserDefault::destroyInstance();
  EXPECT_EQ(SecretSettings::load(SecretSettings::kToken), kSecretToken);
  EXPECT_EQ(getUserDefaultString("privateKey"), kPem);
  EXPECT_EQ(session->getUserAuthKey(7), kCode);
  AccountData::resetInstanceForTest();
}

TEST_F(SecretSettingsTest, AMoveTheSecretStoreCannotTakeKeepsTheClearValue) {
  writeLegacySettings(entry("Token", kSecretToken) + entry("privateKey", base64(kPem)));
  SecretStore::install(std::make_unique<BrokenStore>());
  // Still signed in and still holding the device key, from the old place.
  EXPECT_EQ(SecretSettings::load(SecretSettings::kToken), kSecretToken);
  EXPECT_EQ(SecretSettings::load(SecretSettings::kPrivateKey), kPem);
  EXPECT_TRUE(inSettings("Token"));
  EXPECT_TRUE(inSettings("privateKey"));
  // A new value that cannot be kept is not written in clear instead.
  EXPECT_FALSE(SecretSettings::save("42-7", kCode));
  EXPECT_FALSE(inSettings("42-7"));

  SecretStore::install(nullptr);
  EXPECT_EQ(SecretSettings::load(SecretSettings::kToken), kSecretToken);
  EXPECT_EQ(SecretSettings::load(SecretSettings::kPrivateKey), kPem);
  EXPECT_FALSE(inSettings("Token"));
  EXPECT_FALSE(inSettings("privateKey"));
}

TEST_F(SecretSettingsTest, TheSecretStoreWinsAndNoClearCopyOutlivesAChange) {
  ASSERT_TRUE(SecretSettings::save(SecretSettings::kToken, "aabbccdd"));
  // A copy a cut-short move left behind.
  settings()->setStringForKey("Token", kSecretToken);
  EXPECT_EQ(SecretSettings::load(SecretSettings::kToken), "aabbccdd");
  EXPECT_FALSE(inSettings("Token"));

  settings()->setStringForKey("42-7", "OldCode23456");
  ASSERT_TRUE(SecretSettings::save("42-7", kCode));
  EXPECT_FALSE(inSettings("42-7"));
  EXPECT_EQ(SecretSettings::load("42-7"), kCode);

  settings()->setStringForKey("Token", kSecretToken);
  ASSERT_TRUE(SecretSettings::save(SecretSettings::kToken, ""));  // logout
  EXPECT_FALSE(inSettings("Token"));
  EXPECT_EQ(SecretSettings::load(SecretSettings::kToken), "");
}

TEST_F(SecretSettingsTest, ADamagedSecretFileMeansSignedOutNotACrash) {
  ASSERT_TRUE(SecretSettings::save(SecretSettings::kToken, kSecretToken));
  ASSERT_TRUE(SecretSettings::save("42-7", kCode));
  std::string file = cocos2d::FileUtils::getInstance()->getWritablePath() + "secrets/secrets.json";
  std::string whole = testsupport::readFile(file);
  ASSERT_NE(whole.find(kSecretToken), std::string::npos);
  ASSERT_TRUE(testsupport::writeFile(file, whole.substr(0, whole.size() / 2)));

  EXPECT_EQ(SecretSettings::load(SecretSettings::kToken), "");
  EXPECT_EQ(SecretSettings::load("42-7"), "");
  // The next sign-in keeps its token again.
  ASSERT_TRUE(SecretSettings::save(SecretSettings::kToken, "aabb"));
  EXPECT_EQ(SecretSettings::load(SecretSettings::kToken), "aabb");
}

TEST_F(SecretSettingsTest, ReadersMovingAValueNeverUndoAWriterSavingANewOne) {
  writeLegacySettings(entry("Token", kSecretToken) + entry("42-1", "LegacyCode01"));
  constexpr int kReaders = 3;
  constexpr int kReads = 20;
  std::atomic<bool> saved{false};
  std::atomic<int> wrongReads{0};
  std::vector<std::thread> threads;
  for (int r = 0; r < kReaders; ++r) {
    threads.emplace_back([&] {
      for (int i = 0; i < kReads; ++i) {
        bool after = saved.load();
        std::string token = SecretSettings::load(SecretSettings::kToken);
        // Before the save either value may show; after it only the new one.
        if (token != "aabbccdd" && (after || token != kSecretToken)) ++wrongReads;
        SecretSettings::load("42-1");
      }
    });
  }
  threads.emplace_back([&] {
    ASSERT_TRUE(SecretSettings::save(SecretSettings::kToken, "aabbccdd"));
    saved = true;
    for (int u = 2; u < 6; ++u) ASSERT_TRUE(SecretSettings::save(SecretSettings::securityCodeKey(42, u), "Code" + std::to_string(u)));
  });
  for (std::thread& t : threads) t.join();

  EXPECT_EQ(wrongReads.load(), 0);
  EXPECT_EQ(SecretSettings::load(SecretSettings::kToken), "aabbccdd");
  EXPECT_EQ(SecretSettings::load("42-1"), "LegacyCode01");
  for (int u = 2; u < 6; ++u) EXPECT_EQ(SecretSettings::load("42-" + std::to_string(u)), "Code" + std::to_string(u));
  EXPECT_FALSE(inSettings("Token"));
  EXPECT_FALSE(inSettings("42-1"));
}

}  // namespace
