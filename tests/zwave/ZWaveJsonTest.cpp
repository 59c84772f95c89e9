/*
 * Checks how loosely typed JSON values become C++ numbers, booleans and nested objects. The read
 * functions say by their return value whether they accepted the input and write the result through
 * a pointer, while embedded() and hexText() have no such flag and give null or 0 instead. A table
 * drives the integer readers; the other conversions are checked one by one.
 */
#include "zwave/store/ZWaveJson.h"

#include <gtest/gtest.h>

#include "core/base/JsonText.h"

TEST(ZWaveJson, NumbersOfEveryKindOrRefused) {
  struct Case {
    const char* json;
    bool i32ok;
    int32_t i32;
    bool u32ok;
    uint32_t u32;
    bool u8ok;
    uint8_t u8;
  } cases[] = {
      {"5", true, 5, true, 5, true, 5},
      {"300", true, 300, true, 300, false, 0},
      {"-1", true, -1, true, 0xFFFFFFFFu, false, 0},
      {"4037063620", false, 0, true, 4037063620u, false, 0},
      {"\"0xF0000000\"", false, 0, true, 0xF0000000u, false, 0},
      {"\"72\"", true, 72, true, 72, true, 72},
      {"\"0x10\"", true, 16, true, 16, true, 16},
      {"2.0", true, 2, true, 2, true, 2},
      {"2.5", false, 0, false, 0, false, 0},
      {"\"BASIC\"", false, 0, false, 0, false, 0},
      {"\"\"", false, 0, false, 0, false, 0},
      {"true", false, 0, false, 0, false, 0},
      {"{}", false, 0, false, 0, false, 0},
      {"[1]", false, 0, false, 0, false, 0},
      {"null", false, 0, false, 0, false, 0},
      {"18446744073709551615", false, 0, false, 0, false, 0},
      {"\"99999999999999999999999\"", false, 0, false, 0, false, 0},
  };
  for (const Case& c : cases) {
    // Wrapped in an array because some JSON parsers accept only an array or object at the top
    // level.
    Json::Value v = stringToJson(std::string("[") + c.json + "]")[0];
    int32_t i = 0;
    uint32_t u = 0;
    uint8_t b = 0;
    EXPECT_EQ(zwjson::readI32(v, &i), c.i32ok) << c.json;
    if (c.i32ok) EXPECT_EQ(i, c.i32) << c.json;
    EXPECT_EQ(zwjson::readU32(v, &u), c.u32ok) << c.json;
    if (c.u32ok) EXPECT_EQ(u, c.u32) << c.json;
    EXPECT_EQ(zwjson::readU8(v, &b), c.u8ok) << c.json;
    if (c.u8ok) EXPECT_EQ(b, c.u8) << c.json;
  }
}

TEST(ZWaveJson, DecimalsBooleansAndEmbeddedJson) {
  double d = 0;
  EXPECT_TRUE(zwjson::readDouble(stringToJson("[\"21.5\"]")[0], &d));
  EXPECT_DOUBLE_EQ(d, 21.5);
  EXPECT_FALSE(zwjson::readDouble(stringToJson("[\"21.5x\"]")[0], &d));
  EXPECT_FALSE(zwjson::readDouble(stringToJson("[\"nan\"]")[0], &d));
  bool b = false;
  EXPECT_TRUE(zwjson::readBool(Json::Value(255), &b));
  EXPECT_TRUE(b);
  EXPECT_FALSE(zwjson::readBool(Json::Value("true"), &b));
  EXPECT_FALSE(zwjson::readBool(Json::Value(Json::objectValue), &b));
  Json::Value holder = stringToJson(R"({"t":"{\"a\":1}","o":{"a":2},"bad":"{a","n":5})");
  EXPECT_EQ(zwjson::embedded(holder, "t")["a"].asInt(), 1);
  EXPECT_EQ(zwjson::embedded(holder, "o")["a"].asInt(), 2);
  EXPECT_TRUE(zwjson::embedded(holder, "bad").isNull());
  EXPECT_TRUE(zwjson::embedded(holder, "n").isNull());
  EXPECT_EQ(zwjson::hexText("0x0086"), 0x86u);
  // Reading stops at the first character that is no hex digit; without a digit, or above 32 bits,
  // the result is 0.
  EXPECT_EQ(zwjson::hexText("1a75zz"), 0x1a75u);
  EXPECT_EQ(zwjson::hexText("zz"), 0u);
  EXPECT_EQ(zwjson::hexText("0x100000000"), 0u);
}
