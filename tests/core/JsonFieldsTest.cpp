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
