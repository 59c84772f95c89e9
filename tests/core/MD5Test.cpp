#include <string>

#include <gtest/gtest.h>

#include "core/base/MD5.h"
#include "support/TempDir.h"

using std::string_literals::operator""s;

TEST(MD5, Rfc1321Suite) {
  struct Case {
    std::string text, digest;
  };
  const Case cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const Case& c : cases) EXPECT_EQ(MD5::md5Hex(c.text), c.digest) << c.text;
}

TEST(MD5, MatchesOpensslAcrossBlockBoundaries) {
  testsupport::TempDir dir;
  for (size_t length : {0, 1, 15, 16, 17, 55, 56, 57, 63, 64, 65, 119, 120, 128, 1000}) {
    std::string text;
    for (size_t i = 0; i < length; ++i) text.push_back(static_cast<char>(i % 3 == 0 ? 0 : i * 7));
    std::string path = dir.file("in" + std::to_string(length));
    ASSERT_TRUE(testsupport::writeFile(path, text));
    std::string out;
    ASSERT_EQ(testsupport::runCommand("openssl dgst -md5 -r " + path, &out), 0);
    EXPECT_EQ(MD5::md5Hex(text), out.substr(0, 32)) << "length " << length;
  }
}

TEST(MD5, PiecewiseUpdatesEqualOneCall) {
  std::string text;
  for (int i = 0; i < 300; ++i) text.push_back(static_cast<char>(i));
  for (size_t step : {1, 3, 63, 64, 65, 200}) {
    MD5 md5;
    for (size_t at = 0; at < text.size(); at += step) {
      md5.update(text.data() + at, std::min(step, text.size() - at));
    }
    md5.finalize();
    EXPECT_EQ(md5.hexdigest(), MD5::md5Hex(text)) << "step " << step;
  }
}

TEST(MD5, HexdigestNeedsFinalizeAndFinalizeIsOnce) {
  MD5 md5;
  md5.update("abc", 3);
  EXPECT_EQ(md5.hexdigest(), "");
  md5.finalize();
  EXPECT_EQ(md5.hexdigest(), "900150983cd24fb0d6963f7d28e17f72");
  md5.finalize();
  EXPECT_EQ(md5.hexdigest(), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(MD5::md5Hex("a\0b"s), MD5::md5Hex("a\0b"s));
  EXPECT_NE(MD5::md5Hex("a\0b"s), MD5::md5Hex("a"));
}
