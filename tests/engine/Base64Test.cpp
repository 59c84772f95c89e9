/*
 * Checks the engine's base64 functions against known vectors and malformed input. The two helpers
 * turn the C-style result, a count plus an allocated buffer, into a std::string that the tests can
 * compare.
 */
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "cocos2d.h"

namespace {

std::string encode(const std::string& in) {
  char* out = nullptr;
  int n = cocos2d::base64Encode(reinterpret_cast<const unsigned char*>(in.data()),
                                static_cast<unsigned int>(in.size()), &out);
  std::string s = out ? std::string(out, static_cast<size_t>(n)) : std::string();
  free(out);
  return s;
}

std::string decode(const std::string& in) {
  unsigned char* out = nullptr;
  int n = cocos2d::base64Decode(reinterpret_cast<const unsigned char*>(in.data()),
                                static_cast<unsigned int>(in.size()), &out);
  // The length comes from the returned count, not from a terminator, so "AP8Q" keeps its leading
  // zero byte. A null buffer becomes an empty string.
  std::string s = out ? std::string(reinterpret_cast<char*>(out), static_cast<size_t>(n)) : std::string();
  free(out);
  return s;
}

}  // namespace

// RFC 4648 section 10 test vectors.
TEST(Base64, Rfc4648Vectors) {
  const std::pair<std::string, std::string> cases[] = {
      {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {std::string("\0\xff\x10", 3), "AP8Q"},
  };
  for (const auto& [plain, coded] : cases) {
    EXPECT_EQ(encode(plain), coded);
    EXPECT_EQ(decode(coded), plain);
  }
  EXPECT_EQ(encode(""), "");
}

TEST(Base64, RejectsForeignCharactersAndAcceptsLineBreaks) {
  EXPECT_EQ(decode("Zm9v!"), "");
  // Data after the padding fails the whole input; the valid first group does not come back as "f".
  EXPECT_EQ(decode("Zg==Zg=="), "");
  EXPECT_EQ(decode(""), "");
  EXPECT_EQ(decode("Zm9v\nYmFy\n"), "foobar");
}
