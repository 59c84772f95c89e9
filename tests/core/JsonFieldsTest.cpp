#include <gtest/gtest.h>

#include "core/base/JsonFields.h"
#include "core/base/JsonText.h"

// Epoch milliseconds and ids from a server: numbers only, anything else
// (a text, an object, a fraction) reads as the fallback instead of
// throwing.
TEST(JsonFields, SixtyFourBitNumbersAreReadOnlyFromIntegralNumbers) {
  struct Case {
    const char* json;
    int64_t read;
  } cases[] = {
      {R"({"t": 1700000000123})", 1700000000123},
      {R"({"t": -5})", -5},
      {R"({"t": 1700000000123.0})", 1700000000123},
      {R"({"t": 1.5})", -1},
      {R"({"t": "1700000000123"})", -1},
      {R"({"t": {"a": 1}})", -1},
      {R"({"t": 1e30})", -1},
      {R"({"u": 1})", -1},
      {R"([1])", -1},
  };
  for (const Case& c : cases) EXPECT_EQ(jsonfields::getInt64(stringToJson(c.json), "t", -1), c.read) << c.json;
}

// Sizes and login times come as numbers or as their decimal text; numbers
// past the 64-bit range in either form are refused, never wrapped or thrown.
TEST(JsonFields, SixtyFourBitNumbersOrTheirDecimalText) {
  struct Case {
    const char* json;
    bool read;
    int64_t value;
  } cases[] = {
      {R"({"t": 1700000000123})", true, 1700000000123},
      {R"({"t": "1700000000123"})", true, 1700000000123},
      {R"({"t": "-5"})", true, -5},
      {R"({"t": 9223372036854775807})", true, INT64_MAX},
      {R"({"t": "9223372036854775807"})", true, INT64_MAX},
      {R"({"t": 9223372036854775808})", false, 0},
      {R"({"t": 18446744073709551615})", false, 0},
      {R"({"t": "18446744073709551615"})", false, 0},
      {R"({"t": "-9223372036854775809"})", false, 0},
      {R"({"t": 1e300})", false, 0},
      {R"({"t": 1.5})", false, 0},
      {R"({"t": "12abc"})", false, 0},
      {R"({"t": ""})", false, 0},
      {R"({"t": null})", false, 0},
      {R"({"t": [1]})", false, 0},
      {R"([1])", false, 0},
  };
  for (const Case& c : cases) {
    int64_t value = 0;
    EXPECT_EQ(jsonfields::readInt64(stringToJson(c.json), "t", &value), c.read) << c.json;
    EXPECT_EQ(value, c.value) << c.json;
  }
}
