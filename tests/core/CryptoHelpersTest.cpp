// AES and raw RSA checked against the openssl command-line tool in both
// directions, over the lengths that break block ciphers.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "cocos2d.h"
#include "core/base/ByteStrings.h"
#include "core/base/CryptoHelpers.h"
#include "core/base/ScopedLock.h"
#include "core/base/UserDefaultStrings.h"
#include "support/TempDir.h"

using std::string_literals::operator""s;
using testsupport::readFile;
using testsupport::runCommand;
using testsupport::writeFile;

namespace {

const size_t kLengths[] = {0, 15, 16, 17, 55, 56, 63, 64, 65};

// Text with zero bytes in it (every fifth byte), first byte below 0x80 so an
// RSA block made from it is below any 1024-bit modulus.
std::string sample(size_t length, int seed = 1) {
  std::string s;
  for (size_t i = 0; i < length; ++i) {
    s.push_back(i % 5 == 2 ? '\0' : static_cast<char>((i * 31 + seed * 17) & 0x7f));
  }
  return s;
}

std::string zeroFilled(const std::string& text, size_t block) {
  std::string s = text;
  s.resize((text.size() + block - 1) / block * block, '\0');
  return s;
}

std::string aesName(size_t keyLength) { return "aes-" + std::to_string(keyLength * 8) + "-cbc"; }

// Runs openssl over in-file bytes, returning the out-file bytes; fails the
// test when openssl fails.
std::string openssl(testsupport::TempDir& dir, const std::string& args, const std::string& input) {
  static int counter = 0;
  std::string in = dir.file("in" + std::to_string(counter));
  std::string out = dir.file("out" + std::to_string(counter++));
  EXPECT_TRUE(writeFile(in, input));
  std::string log;
  int status = runCommand("openssl " + args + " -in " + in + " -out " + out + " 2>&1", &log);
  EXPECT_EQ(status, 0) << args << ": " << log;
  return readFile(out);
}

std::string zeroIvHex() { return std::string(32, '0'); }

}  // namespace

// --- AES with a zero IV ---------------------------------------------------------

class AesAgainstOpenssl : public ::testing::TestWithParam<size_t> {};

TEST_P(AesAgainstOpenssl, PaddedBothDirections) {
  const size_t keyLength = GetParam();
  const std::string key = sample(keyLength, 7);
  const std::string args = aesName(keyLength) + " -K " + bytesToHexString(key) + " -iv " + zeroIvHex();
  testsupport::TempDir dir;
  for (size_t length : kLengths) {
    SCOPED_TRACE("length " + std::to_string(length));
    std::string plain = sample(length);
    std::string ours = EncodeAES(key, plain, true);
    EXPECT_EQ(ours.size(), (length / 16 + 1) * 16);
    EXPECT_EQ(openssl(dir, "enc -d -" + args, ours), plain);
    std::string theirs = openssl(dir, "enc -" + args, plain);
    EXPECT_EQ(ours, theirs);
    EXPECT_EQ(DecodeAES(key, theirs, true), plain);
  }
}

TEST_P(AesAgainstOpenssl, UnpaddedAlignedTextsAreRawCbc) {
  const size_t keyLength = GetParam();
  const std::string key = sample(keyLength, 9);
  const std::string args = aesName(keyLength) + " -nopad -K " + bytesToHexString(key) + " -iv " +
                           zeroIvHex();
  testsupport::TempDir dir;
  for (size_t length : {16, 64, 4096}) {
    std::string plain = sample(length);
    std::string ours = EncodeAES(key, plain, false);
    EXPECT_EQ(ours, openssl(dir, "enc -" + args, plain));
    EXPECT_EQ(DecodeAES(key, ours, false), plain);
  }
}

INSTANTIATE_TEST_SUITE_P(KeySizes, AesAgainstOpenssl, ::testing::Values(16, 24, 32));

TEST(Aes, PaddingRules) {
  const std::string key = sample(16);
  std::string empty = EncodeAES(key, "", true);
  EXPECT_EQ(empty.size(), 16u);
  EXPECT_EQ(DecodeAES(key, empty, false), std::string(16, '\x10'));
  EXPECT_EQ(DecodeAES(key, empty, true), "");
  EXPECT_EQ(EncodeAES(key, "", false), "");

  EXPECT_EQ(EncodeAES(key, sample(16), true).size(), 32u);
  std::string fifteen = EncodeAES(key, sample(15), true);
  ASSERT_EQ(fifteen.size(), 16u);
  EXPECT_EQ(DecodeAES(key, fifteen, false).back(), '\x01');

  EXPECT_EQ(EncodeAES(key, sample(16), false).size(), 16u);
  std::string seventeen = EncodeAES(key, sample(17), false);
  ASSERT_EQ(seventeen.size(), 32u);
  EXPECT_EQ(DecodeAES(key, seventeen, false), sample(17) + std::string(15, '\x0f'));
  EXPECT_EQ(DecodeAES(key, seventeen, true), sample(17));
}

TEST(Aes, UnpadReadsTheLastByte) {
  const std::string key = sample(16);
  std::string endsInZero = sample(15) + "\0"s;
  EXPECT_EQ(DecodeAES(key, EncodeAES(key, endsInZero, false), true), endsInZero);
  // A last byte of 16 or more drops the whole last block.
  std::string endsHigh = sample(16) + sample(15) + "\x20";
  EXPECT_EQ(DecodeAES(key, EncodeAES(key, endsHigh, false), true), sample(16));
  std::string endsSixteen = sample(16) + std::string(16, '\x10');
  EXPECT_EQ(DecodeAES(key, EncodeAES(key, endsSixteen, false), true), sample(16));
}

TEST(Aes, RefusesBadKeysAndBrokenLengths) {
  const std::string key = sample(16);
  const std::string bad = sample(10);
  unsigned char iv[16] = {};
  EXPECT_EQ(EncodeAES(bad, "text", true), "");
  EXPECT_EQ(DecodeAES(bad, std::string(16, 'x'), true), "");
  EXPECT_EQ(EncodeAESWithIV(bad, "text", iv), "");
  EXPECT_EQ(DecodeAESWithIV(bad, std::string(16, 'x'), iv), "");
  EXPECT_EQ(EncodeAES("", "text", true), "");
  EXPECT_EQ(EncodeAES(sample(17), "text", true), "");

  std::string cipher = EncodeAES(key, sample(20), true);
  ASSERT_EQ(cipher.size(), 32u);
  EXPECT_EQ(DecodeAES(key, cipher.substr(0, 15), true), "");
  EXPECT_EQ(DecodeAES(key, "", true), "");
  // A length that is not whole blocks means a damaged message: refused
  // rather than silently cut.
  EXPECT_EQ(DecodeAES(key, cipher.substr(0, 20), false), "");
  EXPECT_EQ(DecodeAES(key, cipher + "x", true), "");
}

TEST(Aes, ThreadsShareNoCipherState) {
  // Each thread alternates key sizes and directions; every result must equal
  // the one computed alone.
  struct Job {
    std::string key, plain, cipher;
  };
  std::vector<Job> jobs;
  for (size_t keyLength : {16, 24, 32}) {
    for (size_t length : {0, 17, 1000}) {
      Job j{sample(keyLength, static_cast<int>(length)), sample(length, 4), ""};
      j.cipher = EncodeAES(j.key, j.plain, true);
      jobs.push_back(j);
    }
  }
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 300; ++i) {
        const Job& j = jobs[(i + t) % jobs.size()];
        if (EncodeAES(j.key, j.plain, true) != j.cipher) ++wrong;
        if (DecodeAES(j.key, j.cipher, true) != j.plain) ++wrong;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(wrong.load(), 0);
}

// --- AES with a running IV ---------------------------------------------------------

TEST(AesWithIv, ChainsAcrossCallsLikeOneCall) {
  const std::string key = sample(16, 3);
  const std::string start = sample(16, 5);
  std::string plain = sample(32, 2);

  unsigned char whole[16];
  memcpy(whole, start.data(), 16);
  std::string once = EncodeAESWithIV(key, plain, whole);

  unsigned char chained[16];
  memcpy(chained, start.data(), 16);
  std::string twice = EncodeAESWithIV(key, plain.substr(0, 16), chained);
  twice += EncodeAESWithIV(key, plain.substr(16), chained);
  EXPECT_EQ(once, twice);
  EXPECT_EQ(memcmp(whole, chained, 16), 0);

  testsupport::TempDir dir;
  EXPECT_EQ(once, openssl(dir, "enc -aes-128-cbc -nopad -K " + bytesToHexString(key) + " -iv " +
                                   bytesToHexString(start), plain));

  unsigned char back[16];
  memcpy(back, start.data(), 16);
  std::string decoded = DecodeAESWithIV(key, once.substr(0, 16), back);
  decoded += DecodeAESWithIV(key, once.substr(16), back);
  EXPECT_EQ(decoded, plain);
  EXPECT_EQ(memcmp(back, whole, 16), 0);
}

TEST(AesWithIv, PartialBlockIsZeroFilled) {
  const std::string key = sample(32, 3);
  const std::string start = sample(16, 5);
  unsigned char iv[16];
  memcpy(iv, start.data(), 16);
  std::string plain = sample(20);
  std::string cipher = EncodeAESWithIV(key, plain, iv);
  ASSERT_EQ(cipher.size(), 32u);
  EXPECT_EQ(memcmp(iv, cipher.data() + 16, 16), 0);

  testsupport::TempDir dir;
  EXPECT_EQ(openssl(dir, "enc -d -aes-256-cbc -nopad -K " + bytesToHexString(key) + " -iv " +
                             bytesToHexString(start), cipher),
            zeroFilled(plain, 16));

  unsigned char back[16];
  memcpy(back, start.data(), 16);
  // Bytes past the last whole block are ignored.
  EXPECT_EQ(DecodeAESWithIV(key, cipher + "abc", back), zeroFilled(plain, 16));
  EXPECT_EQ(EncodeAESWithIV(key, "", iv), "");
  EXPECT_EQ(EncodeAESWithIV(key, plain, nullptr), "");
  EXPECT_EQ(DecodeAESWithIV(key, "short", back), "");
}

// --- RSA -----------------------------------------------------------------------------

namespace {

// One generated device key pair for every RSA test of the process, with its
// PEM texts also written to files for openssl.
struct DeviceKeys {
  testsupport::TempDir dir;
  std::string privatePem, publicPem, privatePath, publicPath;
};

std::string rawDecryptArgs(const std::string& privatePath) {
  return "pkeyutl -decrypt -inkey " + privatePath + " -pkeyopt rsa_padding_mode:none";
}

std::string rawEncryptArgs(const std::string& publicPath) {
  return "pkeyutl -encrypt -pubin -inkey " + publicPath + " -pkeyopt rsa_padding_mode:none";
}

}  // namespace

class Rsa : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    shared_ = std::make_unique<DeviceKeys>();
    testsupport::WritableHome home;
    ASSERT_TRUE(GenerateRSAKeyPair());
    shared_->privatePem = getUserDefaultString("privateKey");
    shared_->publicPem = getUserDefaultString("publicKey");
    shared_->privatePath = shared_->dir.file("private.pem");
    shared_->publicPath = shared_->dir.file("public.pem");
    writeFile(shared_->privatePath, shared_->privatePem);
    writeFile(shared_->publicPath, shared_->publicPem);
  }
  static void TearDownTestSuite() { shared_.reset(); }

  static std::unique_ptr<DeviceKeys> shared_;
  const DeviceKeys& keys = *shared_;
};

std::unique_ptr<DeviceKeys> Rsa::shared_;

TEST_F(Rsa, GeneratedPairIsA1024BitKeyWithExponent65537) {
  testsupport::WritableHome home;
  ASSERT_TRUE(GenerateRSAKeyPair());
  std::string privatePem = getUserDefaultString("privateKey");
  std::string publicPem = getUserDefaultString("publicKey");
  EXPECT_EQ(privatePem.rfind("-----BEGIN RSA PRIVATE KEY-----\n", 0), 0u);
  EXPECT_EQ(publicPem.rfind("-----BEGIN PUBLIC KEY-----\n", 0), 0u);
  // Stored as base64 and flushed: a restart reads the same pair.
  EXPECT_EQ(cocos2d::UserDefault::getInstance()->getStringForKey("publicKey").find("-----"),
            std::string::npos);
  cocos2d::UserDefault::destroyInstance();
  EXPECT_EQ(getUserDefaultString("privateKey"), privatePem);

  testsupport::TempDir dir;
  writeFile(dir.file("private.pem"), privatePem);
  writeFile(dir.file("public.pem"), publicPem);
  std::string text;
  ASSERT_EQ(runCommand("openssl rsa -check -noout -text -in " + dir.file("private.pem") + " 2>&1",
                       &text), 0);
  EXPECT_NE(text.find("Private-Key: (1024 bit"), std::string::npos) << text;
  EXPECT_NE(text.find("publicExponent: 65537"), std::string::npos) << text;
  EXPECT_NE(text.find("RSA key ok"), std::string::npos) << text;
  ASSERT_EQ(runCommand("openssl pkey -pubin -noout -text -in " + dir.file("public.pem") + " 2>&1",
                       &text), 0);
  EXPECT_NE(text.find("Public-Key: (1024 bit)"), std::string::npos) << text;
  EXPECT_NE(text.find("Exponent: 65537"), std::string::npos) << text;
  // The public key is the private key's own.
  ASSERT_EQ(runCommand("openssl pkey -pubout -in " + dir.file("private.pem"), &text), 0);
  EXPECT_EQ(text, publicPem);
}

TEST_F(Rsa, OursDecryptWithOpensslAndTheirsWithOurs) {
  testsupport::TempDir dir;
  for (size_t length : {15, 16, 17, 55, 56, 63, 64, 65, 127, 128, 129, 130, 300}) {
    SCOPED_TRACE("length " + std::to_string(length));
    std::string plain = sample(length);
    std::string blocks = zeroFilled(plain, 128);

    std::string ours = EncodeRSA(keys.publicPem, plain, 128);
    ASSERT_EQ(ours.size(), blocks.size());
    std::string theirs;
    for (size_t at = 0; at < ours.size(); at += 128) {
      EXPECT_EQ(openssl(dir, rawDecryptArgs(keys.privatePath), ours.substr(at, 128)),
                blocks.substr(at, 128));
      theirs += openssl(dir, rawEncryptArgs(keys.publicPath), blocks.substr(at, 128));
    }
    EXPECT_EQ(DecodeRSA(keys.privatePem, theirs, 128), blocks);
    EXPECT_EQ(DecodeRSA(keys.privatePem, ours, 128), blocks);
  }
}

TEST_F(Rsa, EmptyAndMisalignedInputsGiveNothing) {
  EXPECT_EQ(EncodeRSA(keys.publicPem, "", 128), "");
  EXPECT_EQ(DecodeRSA(keys.privatePem, "", 128), "");
  std::string cipher = EncodeRSA(keys.publicPem, sample(130), 128);
  ASSERT_EQ(cipher.size(), 256u);
  EXPECT_EQ(DecodeRSA(keys.privatePem, cipher.substr(0, 100), 128), "");
  EXPECT_EQ(DecodeRSA(keys.privatePem, cipher.substr(0, 129), 128), "");
  EXPECT_EQ(DecodeRSA(keys.privatePem, cipher + "x", 128), "");
}

TEST_F(Rsa, ChunkSizeMustFitABlock) {
  for (int chunk : {0, -1, 129, 1000}) {
    EXPECT_EQ(EncodeRSA(keys.publicPem, sample(10), chunk), "") << chunk;
    EXPECT_EQ(DecodeRSA(keys.privatePem, std::string(128, '\0'), chunk), "") << chunk;
  }
  // Smaller chunks: each chunk gets a block of its own.
  std::string cipher = EncodeRSA(keys.publicPem, sample(130), 64);
  ASSERT_EQ(cipher.size(), 384u);
  std::string plain = DecodeRSA(keys.privatePem, cipher, 128);
  EXPECT_EQ(plain, zeroFilled(sample(130).substr(0, 64), 128) +
                       zeroFilled(sample(130).substr(64, 64), 128) +
                       zeroFilled(sample(130).substr(128), 128));
}

TEST_F(Rsa, AFailedBlockFailsTheWholeText) {
  // A block of 0xFF bytes is above the modulus: raw RSA refuses it.
  std::string high(128, '\xff');
  testing::internal::CaptureStderr();
  EXPECT_EQ(EncodeRSABlock(keys.publicPem, reinterpret_cast<const unsigned char*>(high.data()), 128),
            "");
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.rfind("Error encrypting message: ", 0), 0u) << err;

  testing::internal::CaptureStderr();
  EXPECT_EQ(EncodeRSA(keys.publicPem, sample(128) + high, 128), "");
  testing::internal::GetCapturedStderr();
  testing::internal::CaptureStderr();
  EXPECT_EQ(DecodeRSA(keys.privatePem, std::string(128, '\0') + high, 128), "");
  err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.rfind("Error decrypting message: ", 0), 0u) << err;
}

// Blocks that do not decrypt come from anyone on the LAN: a burst of them
// costs a few lines, not one line each.
TEST_F(Rsa, AFloodOfFailuresPrintsAFewLines) {
  std::string high(128, '\xff');
  testing::internal::CaptureStderr();
  for (int i = 0; i < 200; ++i) EXPECT_EQ(DecodeRSA(keys.privatePem, high, 128), "");
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_LE(std::count(err.begin(), err.end(), '\n'), 4) << err;
}

TEST_F(Rsa, UnreadableKeysGiveNothingAndPrintNothing) {
  testsupport::TempDir dir;
  std::string encrypted, ecPublic, log;
  ASSERT_EQ(runCommand("openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:1024 -aes256 "
                       "-pass pass:secret -out " + dir.file("enc.pem") + " 2>&1", &log), 0) << log;
  encrypted = readFile(dir.file("enc.pem"));
  ASSERT_EQ(runCommand("openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 2>/dev/null"
                       " | openssl pkey -pubout", &ecPublic), 0);
  std::string damaged = keys.publicPem;
  damaged[40] = damaged[40] == 'A' ? 'B' : 'A';
  damaged.erase(60, 8);

  const unsigned char block[128] = {1};
  testing::internal::CaptureStderr();
  EXPECT_EQ(EncodeRSA("", sample(10), 128), "");
  EXPECT_EQ(EncodeRSA("not a key", sample(10), 128), "");
  EXPECT_EQ(EncodeRSA(damaged, sample(10), 128), "");
  EXPECT_EQ(EncodeRSA(keys.privatePem, sample(10), 128), "");
  EXPECT_EQ(EncodeRSA(ecPublic, sample(10), 128), "");
  EXPECT_EQ(EncodeRSABlock(keys.publicPem, nullptr, 128), "");
  EXPECT_EQ(DecodeRSA(keys.publicPem, std::string(128, '\1'), 128), "");
  EXPECT_EQ(DecodeRSA(encrypted, std::string(128, '\1'), 128), "");
  EXPECT_EQ(DecodeRSABlock("", block, 128), "");
  EXPECT_EQ(DecodeRSABlock(keys.privatePem, nullptr, 128), "");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(Rsa, ReadsBothPublicKeyFormsAndBothPrivateKeyForms) {
  testsupport::TempDir dir;
  std::string pkcs1Public, pkcs8Private;
  ASSERT_EQ(runCommand("openssl rsa -pubin -RSAPublicKey_out -in " + keys.publicPath + " 2>/dev/null",
                       &pkcs1Public), 0);
  ASSERT_EQ(pkcs1Public.rfind("-----BEGIN RSA PUBLIC KEY-----", 0), 0u);
  ASSERT_EQ(runCommand("openssl pkey -in " + keys.privatePath, &pkcs8Private), 0);
  ASSERT_EQ(pkcs8Private.rfind("-----BEGIN PRIVATE KEY-----", 0), 0u);

  std::string plain = sample(100);
  EXPECT_EQ(EncodeRSA(pkcs1Public, plain, 128), EncodeRSA(keys.publicPem, plain, 128));
  EXPECT_EQ(DecodeRSA(pkcs8Private, EncodeRSA(pkcs1Public, plain, 128), 128), zeroFilled(plain, 128));

  // A key pair made by openssl itself.
  std::string log;
  ASSERT_EQ(runCommand("openssl genrsa -out " + dir.file("k.pem") + " 1024 2>&1", &log), 0) << log;
  ASSERT_EQ(runCommand("openssl rsa -in " + dir.file("k.pem") + " -pubout -out " +
                       dir.file("k.pub") + " 2>&1", &log), 0) << log;
  std::string otherPrivate = readFile(dir.file("k.pem"));
  std::string otherPublic = readFile(dir.file("k.pub"));
  EXPECT_EQ(DecodeRSA(otherPrivate, EncodeRSA(otherPublic, plain, 128), 128), zeroFilled(plain, 128));
  EXPECT_EQ(openssl(dir, rawDecryptArgs(dir.file("k.pem")), EncodeRSA(otherPublic, plain, 128)),
            zeroFilled(plain, 128));
}

TEST_F(Rsa, StoredPasswordRoundTripsThroughTheStoredPair) {
  testsupport::WritableHome home;
  ASSERT_TRUE(GenerateRSAKeyPair());
  std::string password = "s3cret\0pw"s;
  std::string cipher = EncodeRSA(getUserDefaultString("publicKey"), password, 128);
  ASSERT_EQ(cipher.size(), 128u);
  EXPECT_EQ(DecodeRSA(getUserDefaultString("privateKey"), cipher, 128), zeroFilled(password, 128));
}

TEST_F(Rsa, BlockOperationsHoldTheProcessLock) {
  std::atomic<bool> done{false};
  std::string plain = zeroFilled(sample(20), 128);
  std::thread worker;
  {
    ScopedLock held(rsaLock());
    worker = std::thread([&] {
      EncodeRSABlock(keys.publicPem, reinterpret_cast<const unsigned char*>(plain.data()), 128);
      done = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(done.load());
  }
  worker.join();
  EXPECT_TRUE(done.load());
  EXPECT_FALSE(rsaLock().isHeldByCurrentThread());
}

TEST_F(Rsa, ThreadsEncryptAndDecryptAtOnce) {
  std::vector<std::thread> threads;
  std::atomic<int> good{0};
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 5; ++i) {
        std::string plain = sample(50 + t * 40 + i, t + i);
        std::string back = DecodeRSA(keys.privatePem, EncodeRSA(keys.publicPem, plain, 128), 128);
        if (back == zeroFilled(plain, 128)) ++good;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(good.load(), 20);
}
