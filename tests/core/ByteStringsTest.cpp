/*
 * Checks hex encoding and decoding of byte strings, including odd lengths and bad digits, and the
 * length and variation of random bytes.
 */
#include "core/base/ByteStrings.h"

#include <string>

#include <gtest/gtest.h>

using std::string_literals::operator""s;

TEST(ByteStrings, HexConversions) {
  EXPECT_EQ(bytesToHexString("\x00\xab"s), "00ab");
  EXPECT_EQ(bytesToHexString(""), "");
  EXPECT_EQ(hexStringToBytes("0aFF"), "\x0a\xff"s);
  // A digit left over at the end becomes a byte of its own: ab, then 0c.
  EXPECT_EQ(hexStringToBytes("abc"), "\xab\x0c"s);
  EXPECT_EQ(hexStringToBytes("A"), "\x0a"s);
  EXPECT_EQ(hexStringToBytes(""), "");
  // One character that is no hex digit empties the whole result.
  EXPECT_EQ(hexStringToBytes("0x12"), "");
  EXPECT_EQ(hexStringToBytes("12 4"), "");
  std::string all;
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
  EXPECT_EQ(hexStringToBytes(bytesToHexString(all)), all);
}

TEST(ByteStrings, RandomBytesHaveTheAskedLengthAndDiffer) {
  EXPECT_EQ(makeRandomBytes(0), "");
  EXPECT_EQ(makeRandomBytes(-4), "");
  std::string a = makeRandomBytes(16);
  std::string b = makeRandomBytes(16);
  EXPECT_EQ(a.size(), 16u);
  EXPECT_EQ(b.size(), 16u);
  // Two equal 128-bit draws would mean a broken generator.
  EXPECT_NE(a, b);
  EXPECT_EQ(makeRandomBytes(1000).size(), 1000u);
}
