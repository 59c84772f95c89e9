// The account key model against independent implementations: the openssl
// command-line tool for AES-256-CBC and Python's pow() for raw RSA, so a
// symmetric bug in the client's helpers cannot pass.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "account/AccountValues.h"
#include "account/AuthKeyPayload.h"
#include "cocos2d.h"
#include "core/base/ByteStrings.h"
#include "core/base/CryptoHelpers.h"
#include "core/base/MD5.h"
#include "core/base/SecretSettings.h"
#include "core/base/TextOps.h"
#include "core/base/UserDefaultStrings.h"
#include "core/session/AccountData.h"
#include "support/TempDir.h"

using testsupport::runCommand;

namespace {

// Command output ends in a line break, which would spoil an exact comparison with a hex string.
// Only the end is trimmed; breaks inside the text stay.
std::string trimLine(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

// A device key pair made the way start-up makes it, in a settings store of
// the test's own.
class DeviceKeys : public ::testing::Test {
 protected:
  // Runs before each test, so each one gets a fresh pair. GenerateRSAKeyPair returns only success
  // or failure; the PEM texts are read back from the settings it stored them in. A fatal failure
  // here keeps the test body from running.
  void SetUp() override {
    ASSERT_TRUE(GenerateRSAKeyPair());
    publicPem = getUserDefaultString("publicKey");
    privatePem = getUserDefaultString("privateKey");
    ASSERT_FALSE(publicPem.empty());
    ASSERT_FALSE(privatePem.empty());
  }
  // n, d and e of the private key as decimal texts, read by openssl.
  void readKeyNumbers(std::string* n, std::string* d, std::string* e) {
    std::string pemFile = tmp.file("device.pem");
    ASSERT_TRUE(testsupport::writeFile(pemFile, privatePem));
    std::string script = tmp.file("numbers.py");
    // openssl prints the modulus and the private exponent as indented lines of hex bytes separated
    // by colons. field() gathers those lines, drops everything but the hex digits and reads the
    // rest as one number. The public exponent is printed in decimal, so it has a pattern of its
    // own.
    ASSERT_TRUE(testsupport::writeFile(script,
        "import re, subprocess, sys\n"
        "t = subprocess.run(['openssl', 'rsa', '-in', sys.argv[1], '-text', '-noout'],\n"
        "                   capture_output=True, text=True, check=True).stdout\n"
        "def field(name):\n"
        "    m = re.search(name + r':\\s*\\n((?:\\s+[0-9a-f:]+\\n)+)', t)\n"
        "    return int(re.sub(r'[^0-9a-f]', '', m.group(1)), 16)\n"
        "e = int(re.search(r'publicExponent: (\\d+)', t).group(1))\n"
        "print(field('modulus'), field('privateExponent'), e)\n"));
    std::string out;
    ASSERT_EQ(runCommand(testsupport::python3() + " " + script + " " + pemFile, &out), 0);
    // Trimmed first, or the line break would stay on the last number, e.
    std::vector<std::string> parts = splitString(trimLine(out), " ");
    ASSERT_EQ(parts.size(), 3u) << out;
    *n = parts[0];
    *d = parts[1];
    *e = parts[2];
  }
  // pow(int(hex), exponent, n) as 256 hex digits.
  std::string powHex(const std::string& hex, const std::string& exponent, const std::string& n) {
    std::string out;
    // Format 0256x pads with leading zeros up to 256 digits, 128 bytes. Without it a result whose
    // top digits are zero would come out shorter and fail the comparison with the client's
    // fixed-length hex.
    std::string cmd = testsupport::python3() + " -c \"print(format(pow(int('" + hex + "', 16), " + exponent +
                      ", " + n + "), '0256x'))\"";
    // EXPECT and not ASSERT: a gtest ASSERT returns without a value, which does not compile in a
    // function that returns a string.
    EXPECT_EQ(runCommand(cmd, &out), 0);
    return trimLine(out);
  }

  // Built with the fixture object, so it is in place before SetUp stores the key pair.
  testsupport::WritableHome home;
  testsupport::TempDir tmp;
  std::string publicPem, privatePem;
};

}  // namespace

TEST(AuthKeyPayload, PayloadIsHexKeyAndItsDigest) {
  // The zero bytes show that a key is not cut at a NUL, the 0xff bytes that a byte with its top
  // bit set still becomes exactly two digits.
  const std::string keys[] = {std::string(16, '\0'), std::string(16, '\xff'),
                              hexStringToBytes("000102030405060708090a0b0c0d0e0f"), makeRandomBytes(16)};
  for (const std::string& key : keys) {
    std::string payload = makeAuthKeyPayload(key);
    ASSERT_EQ(payload.size(), kAuthKeyPayloadLength);
    EXPECT_TRUE(isLowerHex(payload));
    EXPECT_EQ(payload.substr(0, 32), bytesToHexString(key));
    // The digest as Python's hashlib computes it.
    std::string out;
    // The digest covers the 32 hex digits as text, not the 16 raw key bytes. With its own 32
    // digits the payload comes to 64 characters.
    ASSERT_EQ(runCommand(testsupport::python3() + " -c \"import hashlib; print(hashlib.md5(b'" +
                             payload.substr(0, 32) + "').hexdigest())\"",
                         &out),
              0);
    EXPECT_EQ(payload.substr(32), trimLine(out));
  }
}

TEST(AuthKeyPayload, SecurityCodesUseTheUnambiguousAlphabetOnly) {
  const std::string alphabet = kSecurityCodeAlphabet;
  ASSERT_EQ(alphabet.size(), 56u);
  for (char banned : std::string("01IOlo")) EXPECT_EQ(alphabet.find(banned), std::string::npos) << banned;
  std::set<std::string> codes;
  std::set<char> seen;
  // 2000 codes of 12 characters are 24000 draws, about 428 for each of the 56 characters, so one
  // that is never seen points to the generator and not to chance.
  for (int i = 0; i < 2000; ++i) {
    std::string code = makeRandomCode();
    ASSERT_EQ(code.size(), kSecurityCodeLength);
    ASSERT_EQ(code.find_first_not_of(alphabet), std::string::npos) << code;
    codes.insert(code);
    seen.insert(code.begin(), code.end());
  }
  EXPECT_EQ(codes.size(), 2000u);      // 56^12 codes: a repeat means a broken generator
  EXPECT_EQ(seen.size(), alphabet.size());  // every character is reachable
}

TEST(AuthKeyPayload, UserAuthKeyRoundTripsAndRefusesOtherCodes) {
  // The edge cases of a code: empty, one character, ordinary, far longer than the 32-byte key made
  // from it, and multi-byte UTF-8.
  const std::string codes[] = {"", "x", "Kx7pQ2mN9aBc", std::string(300, 'z'), "\xe6\x97\xa5\xe6\x9c\xac"};
  for (const std::string& code : codes) {
    EXPECT_EQ(securityCodeKey(code).size(), 32u);  // any code makes an AES-256 key
    std::string key = makeRandomBytes(16);
    std::string wrapped = wrapWithSecurityCode(key, code);
    // The 64-character payload gains a full 16-byte block of PKCS#7 padding: 80 bytes, 160 hex
    // digits.
    ASSERT_EQ(wrapped.size(), kUserAuthKeyHexLength) << code;
    EXPECT_TRUE(isLowerHex(wrapped));
    std::string back;
    ASSERT_TRUE(unwrapWithSecurityCode(wrapped, code, &back)) << code;
    EXPECT_EQ(back, key);
    // Upper-case hex from another client reads the same.
    std::string upper = wrapped;
    // The cast matters because toupper is undefined for a negative char.
    for (char& c : upper) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    EXPECT_TRUE(unwrapWithSecurityCode(upper, code, &back));
    std::string untouched = "unchanged";
    // For the 300-character code this also proves that the end of a long code counts: a key made
    // from only its beginning would open the wrap. A refusal must leave the caller's string as it
    // was.
    EXPECT_FALSE(unwrapWithSecurityCode(wrapped, code + "1", &untouched));
    EXPECT_FALSE(unwrapWithSecurityCode(wrapped, makeRandomCode(), &untouched));
    EXPECT_EQ(untouched, "unchanged");
  }
}

TEST(AuthKeyPayload, DamagedUserAuthKeysFail) {
  const std::string code = "Kx7pQ2mN9aBc";
  const std::string codeKey = securityCodeKey(code);
  std::string key = makeRandomBytes(16);
  std::string good = wrapWithSecurityCode(key, code);
  std::string payload = makeAuthKeyPayload(key);
  // With its own digest appended this passes the length and digest checks, so only the check for
  // hex digits can refuse it.
  std::string notHexKey = std::string(32, 'z');
  struct Row {
    const char* what;
    std::string authKey;
  };
  // Each row gets past some checks and fails at another. 158 digits are 79 bytes, no whole number
  // of AES blocks, while 128 digits are whole blocks with the padding block missing. A
  // 65-character payload pads to 80 bytes, as a good one does, so only its decrypted length tells.
  // Changing digit 10 alters byte 5; CBC carries that into the first two plaintext blocks only, so
  // the padding stays valid and the payload checks must catch it.
  const Row rows[] = {
      {"empty", ""},
      {"non-hex digit", good.substr(0, 10) + "g" + good.substr(11)},
      {"truncated to 158", good.substr(0, 158)},
      {"one block short", good.substr(0, 128)},
      {"63-character payload", bytesToHexString(EncodeAES(codeKey, payload.substr(0, 63), true))},
      {"65-character payload", bytesToHexString(EncodeAES(codeKey, payload + "0", true))},
      {"digest of another key", bytesToHexString(EncodeAES(codeKey, payload.substr(0, 32) +
                                                                         MD5::md5Hex("x"), true))},
      {"matching digest of non-hex text",
       bytesToHexString(EncodeAES(codeKey, notHexKey + MD5::md5Hex(notHexKey), true))},
      {"flipped first block", good.substr(0, 10) + (good[10] == '0' ? "1" : "0") + good.substr(11)},
  };
  for (const Row& row : rows) {
    std::string out;
    EXPECT_FALSE(unwrapWithSecurityCode(row.authKey, code, &out)) << row.what;
    EXPECT_TRUE(out.empty()) << row.what;
  }
}

TEST(AuthKeyPayload, UserAuthKeyMatchesTheOpensslTool) {
  testsupport::TempDir tmp;
  const std::string code = makeRandomCode();
  std::string key = makeRandomBytes(16);
  std::string wrapped = wrapWithSecurityCode(key, code);
  std::string keyHex = bytesToHexString(securityCodeKey(code));
  // -K takes the key itself as hex, so the tool derives nothing from a password. The 32 zero
  // digits are a 16-byte IV.
  std::string cipher = " -aes-256-cbc -nosalt -K " + keyHex + " -iv " + std::string(32, '0');
  // The tool encrypts the same payload to the same bytes (the IV is fixed).
  ASSERT_TRUE(testsupport::writeFile(tmp.file("payload"), makeAuthKeyPayload(key)));
  ASSERT_EQ(runCommand("openssl enc" + cipher + " -in " + tmp.file("payload") + " -out " + tmp.file("tool.bin")), 0);
  EXPECT_EQ(bytesToHexString(testsupport::readFile(tmp.file("tool.bin"))), wrapped);
  // And decrypts ours, checking the PKCS#7 padding on the way.
  ASSERT_TRUE(testsupport::writeFile(tmp.file("ours.bin"), hexStringToBytes(wrapped)));
  ASSERT_EQ(runCommand("openssl enc -d" + cipher + " -in " + tmp.file("ours.bin") + " -out " + tmp.file("plain")), 0);
  EXPECT_EQ(testsupport::readFile(tmp.file("plain")), makeAuthKeyPayload(key));
}

TEST_F(DeviceKeys, DeviceKeyRoundTripsThroughRawRsa) {
  for (int i = 0; i < 5; ++i) {
    std::string key = makeRandomBytes(16);
    std::string wrapped = wrapForDevice(key, publicPem);
    ASSERT_EQ(wrapped.size(), kDeviceKeyHexLength);
    EXPECT_TRUE(isLowerHex(wrapped));
    std::string back;
    ASSERT_EQ(unwrapDeviceKey(wrapped, privatePem, &back), DeviceKeyResult::kOk);
    EXPECT_EQ(back, key);
  }
  // A public key that cannot be read gives an empty string, which callers have to check for.
  EXPECT_EQ(wrapForDevice(makeRandomBytes(16), ""), "");
  EXPECT_EQ(wrapForDevice(makeRandomBytes(16), "-----BEGIN PUBLIC KEY-----\nnot a key\n"), "");
}

TEST_F(DeviceKeys, DeviceKeyMatchesPythonPow) {
  std::string n, d, e;
  readKeyNumbers(&n, &d, &e);
  std::string key = makeRandomBytes(16);
  // 64 payload characters and 64 zero bytes fill the 128-byte RSA block. The payload comes first,
  // and its first byte is an ASCII hex digit with the top bit clear, which keeps the number below
  // a 1024-bit modulus.
  std::string block = makeAuthKeyPayload(key) + std::string(64, '\0');
  // Python decrypts what the client wrapped: the payload and its zero fill.
  EXPECT_EQ(powHex(wrapForDevice(key, publicPem), d, n), bytesToHexString(block));
  // And the client unwraps what Python wrapped.
  std::string fromPython = powHex(bytesToHexString(block), e, n);
  std::string back;
  ASSERT_EQ(unwrapDeviceKey(fromPython, privatePem, &back), DeviceKeyResult::kOk);
  EXPECT_EQ(back, key);
}

TEST_F(DeviceKeys, DeviceKeyFailuresEachHaveTheirText) {
  std::string key = makeRandomBytes(16);
  std::string payload = makeAuthKeyPayload(key);
  // Encrypts any text with the device's public key, so a row can hold a properly encrypted block
  // with wrong contents.
  auto wrapText = [&](const std::string& text) { return bytesToHexString(EncodeRSA(publicPem, text, 128)); };
  struct Row {
    const char* what;
    std::string deviceKey;
    DeviceKeyResult expected;
    int text;
  };
  // Each failure has a text number of its own, 129 to 132, and success has 0. 256 digits of f
  // exceed any 1024-bit modulus, so decryption itself fails. Unlike the security-code wrap, a 65th
  // character is accepted: the key still comes from the first 64.
  const Row rows[] = {
      {"empty", "", DeviceKeyResult::kEmptyKey, 129},
      {"not hex", std::string(256, 'q'), DeviceKeyResult::kDecryptFailed, 130},
      {"half a block", wrapText(payload).substr(0, 128), DeviceKeyResult::kDecryptFailed, 130},
      {"above the modulus", std::string(256, 'f'), DeviceKeyResult::kDecryptFailed, 130},
      {"63 characters", wrapText(payload.substr(0, 63)), DeviceKeyResult::kLengthFailed, 131},
      {"digest of another key", wrapText(payload.substr(0, 32) + MD5::md5Hex("x")), DeviceKeyResult::kDigestFailed,
       132},
      {"65 characters", wrapText(payload + "9"), DeviceKeyResult::kOk, 0},
      {"64 characters", wrapText(payload), DeviceKeyResult::kOk, 0},
  };
  for (const Row& row : rows) {
    std::string out;
    DeviceKeyResult result = unwrapDeviceKey(row.deviceKey, privatePem, &out);
    EXPECT_EQ(result, row.expected) << row.what;
    EXPECT_EQ(deviceKeyFailureText(result), row.text) << row.what;
    // On failure the output stays empty, so no part of a refused key gets out.
    EXPECT_EQ(out, row.expected == DeviceKeyResult::kOk ? key : "") << row.what;
  }
  std::string out;
  // A missing private key has no result of its own; it counts as a failed decryption.
  EXPECT_EQ(unwrapDeviceKey(wrapText(payload), "", &out), DeviceKeyResult::kDecryptFailed);
}

TEST_F(DeviceKeys, NoKeyOrCodeReachesTheLog) {
  std::string key = makeRandomBytes(16);
  std::string code = makeRandomCode();
  // Capture has to start before the first wrap. The calls below cover success as well as a wrong
  // code, a key two digits short and a broken PEM, since error paths log too.
  testing::internal::CaptureStderr();
  std::string userKey = wrapWithSecurityCode(key, code);
  std::string deviceKey = wrapForDevice(key, publicPem);
  std::string out;
  unwrapWithSecurityCode(userKey, code, &out);
  unwrapWithSecurityCode(userKey, "wrong", &out);
  unwrapDeviceKey(deviceKey, privatePem, &out);
  unwrapDeviceKey(deviceKey.substr(2), privatePem, &out);
  wrapForDevice(key, "broken");
  std::string log = testing::internal::GetCapturedStderr();
  for (const std::string& secret : {code, bytesToHexString(key), makeAuthKeyPayload(key), userKey, deviceKey}) {
    // Compares positions, not texts, so a failure does not print the secret itself.
    EXPECT_EQ(log.find(secret), std::string::npos) << "secret in the log";
  }
}

TEST(LocalCodeRecords, KeyedByAccountAndUserAndKeptOverLogout) {
  testsupport::WritableHome home;
  // The session is a singleton that may hold state from an earlier test, so it is dropped once
  // this test's own settings store is in place.
  AccountData::resetInstanceForTest();
  AccountData* session = AccountData::getInstance();
  session->setAccountId(42);
  session->setUserAuthKey(7, "Kx7pQ2mN9aBc");
  session->setUserAuthKey(8, "");
  // The record's name is the account id, a dash and the user id, so user 7 of account 43 has a
  // different one.
  EXPECT_EQ(SecretSettings::load("42-7"), "Kx7pQ2mN9aBc");
  EXPECT_EQ(session->getUserAuthKey(8), "");
  session->logout();
  // The account is set again after logout because the lookup depends on the current account as
  // well as the user.
  session->setAccountId(42);
  EXPECT_EQ(session->getUserAuthKey(7), "Kx7pQ2mN9aBc");
  session->setAccountId(43);
  EXPECT_EQ(session->getUserAuthKey(7), "");  // another account's user 7
}
