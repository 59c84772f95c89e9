#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "core/base/ByteOrder.h"
#include "support/ByteList.h"

namespace {

using testsupport::bytes;

const uint8_t* raw(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

}  // namespace

// Every codec reads and writes its integers here, so each width and order is
// checked against bytes written out by hand; the high bit set in every byte
// catches a read that sign-extends a char.
TEST(ByteOrder, ReadsAndWritesTheHandWrittenBytes) {
  const std::string be32 = bytes({0x80, 0xFF, 0x91, 0xFE});
  EXPECT_EQ(byteorder::getBE32(raw(be32)), 0x80FF91FEu);
  EXPECT_EQ(byteorder::getBE32(be32.data()), 0x80FF91FEu);
  EXPECT_EQ(byteorder::getLE32(raw(be32)), 0xFE91FF80u);
  EXPECT_EQ(byteorder::getBE16(raw(be32)), 0x80FFu);
  EXPECT_EQ(byteorder::getBE16(be32.data() + 2), 0x91FEu);
  EXPECT_EQ(byteorder::getLE16(raw(be32)), 0xFF80u);

  uint8_t out[4] = {};
  byteorder::putBE32(out, 0x80FF91FEu);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 4), be32);
  byteorder::putLE32(out, 0xFE91FF80u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 4), be32);
  byteorder::putBE16(out, 0x0102);
  byteorder::putLE16(out + 2, 0x0102);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 4), bytes({1, 2, 2, 1}));

  std::string appended = "x";
  byteorder::appendBE32(appended, 0x80FF91FEu);
  byteorder::appendBE16(appended, 0xC4D5);
  EXPECT_EQ(appended, "x" + be32 + bytes({0xC4, 0xD5}));
  EXPECT_EQ(byteorder::intToNetworkBytes(708), bytes({0, 0, 0x02, 0xC4}));
}
