/*
 * Checks jsonToString and stringToJson against fixed texts, against Python's json module and
 * against each other. The writer has to give one line with sorted members and a closing line feed,
 * and to carry bytes that are not UTF-8 through unchanged. The reader has to accept comments and,
 * when a text is broken, to give an empty value and clear the caller's flag.
 */
#include <string>

#include <gtest/gtest.h>
#include <json/json.h>

#include "core/base/JsonText.h"
#include "support/TempDir.h"

using std::string_literals::operator""s;

namespace {

// Python's json module as the independent writer of the same compact form.
std::string pythonCompact(const std::string& jsonText) {
  // The JSON travels through a file, so its quotes never meet the shell; the script itself sits in
  // single quotes and therefore uses only double ones. Writing to stdout.buffer keeps the locale's
  // encoding out of the result. The checks are EXPECT because ASSERT cannot be used in a function
  // that returns a value. json.dumps ends without a line feed, so one is added on return.
  testsupport::TempDir dir;
  std::string in = dir.file("in.json");
  EXPECT_TRUE(testsupport::writeFile(in, jsonText));
  std::string out;
  int status = testsupport::runCommand(
      testsupport::python3() + " -c 'import json,sys; v=json.load(open(sys.argv[1],encoding=\"utf-8\")); "
      "sys.stdout.buffer.write(json.dumps(v, sort_keys=True, separators=(\",\", \":\"), "
      "ensure_ascii=False).encode(\"utf-8\"))' " + in, &out);
  EXPECT_EQ(status, 0);
  return out + "\n";
}

}  // namespace

TEST(Json, CompactTextHasSortedMembersAndOneLineFeed) {
  Json::Value v;
  // Members go in out of order, and sorting is by byte: "Mid" comes before "alpha" because M is
  // 0x4D and a is 0x61.
  v["zeta"] = 1;
  v["alpha"] = "a b";
  v["Mid"] = true;
  v["list"].append(1);
  v["list"].append(Json::Value());
  v["list"].append(-7);
  v["nested"]["b"] = "x";
  v["nested"]["a"] = Json::Value(Json::arrayValue);
  EXPECT_EQ(jsonToString(v),
            "{\"Mid\":true,\"alpha\":\"a b\",\"list\":[1,null,-7],\"nested\":{\"a\":[],\"b\":\"x\"},"
            "\"zeta\":1}\n");
  EXPECT_EQ(jsonToString(Json::Value(Json::objectValue)), "{}\n");
  EXPECT_EQ(jsonToString(Json::Value(Json::arrayValue)), "[]\n");
  EXPECT_EQ(jsonToString(Json::Value()), "null\n");
  EXPECT_EQ(jsonToString(Json::Value("q\"\\\n")), "\"q\\\"\\\\\\n\"\n");
}

TEST(Json, LongArraysStayOnOneLine) {
  Json::Value v(Json::arrayValue);
  for (int i = 0; i < 200; ++i) v.append("camera-" + std::to_string(i));
  std::string text = jsonToString(v);
  // The first line feed found has to be the last character. No entry holds a blank, so a blank in
  // the text could only come from the writer.
  EXPECT_EQ(text.find('\n'), text.size() - 1);
  EXPECT_EQ(text.find(' '), std::string::npos);
}

TEST(Json, MatchesPythonsCompactSortedForm) {
  const std::string inputs[] = {
      R"({"status":1,"message":"ok","serverInfo":{"ip":"127.0.0.1","port":18004},
          "userInfo":{"id":12,"username":"anna","email":"a@b.c","role":2,"is_verify":true},
          "list":[{"b":2,"a":1},[],{},null,false,-2147483648,4294967296],
          "name":"Gr\u00fc\u00dfe \u65e5\u672c","ctl":"tab\there\u0001"})",
      R"([])",
      R"({"k":{"k":{"k":[1,2,3]}}})",
  };
  for (const std::string& input : inputs) {
    Json::Value v = stringToJson(input);
    EXPECT_EQ(jsonToString(v), pythonCompact(input)) << input;
  }
}

TEST(Json, RoundTripsKeepEveryByte) {
  Json::Value v;
  v["utf8"] = "Gr\xc3\xbc\xc3\x9f" "e";
  v["gbk"] = "\xc4\xe3\xba\xc3";  // GBK bytes are not UTF-8 and must survive anyway
  // The s suffix keeps all three bytes, and the value is built from a begin and an end pointer; a
  // plain C string would stop after the "a".
  const std::string withZero = "a\0b"s;
  v["zero"] = Json::Value(withZero.data(), withZero.data() + withZero.size());
  v["big"] = Json::Int64(1) << 53;
  v["neg"] = -1;
  v["real"] = 0.5;
  std::string text = jsonToString(v);
  EXPECT_NE(text.find("\"gbk\":\"\xc4\xe3\xba\xc3\""), std::string::npos);
  EXPECT_NE(text.find("a\\u0000b"), std::string::npos);
  Json::Value back = stringToJson(text);
  // jsoncpp's equality also compares types, so 2^53 has to come back as an integer and 0.5 as a
  // real.
  EXPECT_EQ(back, v);
  EXPECT_EQ(back["zero"].asString(), "a\0b"s);
  EXPECT_EQ(jsonToString(back), text);
}

TEST(Json, CommentsAreAllowed) {
  Json::Value v = stringToJson("// reply\n{ /* who */ \"a\" : 1, \"b\" : [ 2 ] }");
  ASSERT_TRUE(v.isObject());
  EXPECT_EQ(v["a"].asInt(), 1);
  EXPECT_EQ(jsonToString(v), "{\"a\":1,\"b\":[2]}\n");
}

TEST(Json, FailedParsesGiveAnEmptyValueOfTheOpenedKind) {
  struct Case {
    std::string text;
    Json::ValueType kind;
  };
  // The outermost bracket decides the kind: "[1,{" followed by an unfinished member gives an
  // array. Members read before the break are dropped, so {"a":1, gives an empty object. Nesting
  // past the reader's limit gives null even though the text opens with a bracket.
  const Case cases[] = {
      {"", Json::nullValue},
      {"garbage", Json::nullValue},
      {"\"unterminated", Json::nullValue},
      {"{\"a\":1,", Json::objectValue},
      {"{\"a\":1,\"b\":", Json::objectValue},
      {"{\"a\" 1}", Json::objectValue},
      {"[1,2", Json::arrayValue},
      {"[1,{\"x\":", Json::arrayValue},
      {std::string(100000, '['), Json::nullValue},  // deeper than the reader allows
      {"\xff\xfe", Json::nullValue},
  };
  for (const Case& c : cases) {
    // Starts as true, so the check below fails unless stringToJson clears it; the next test starts
    // from false for the same reason.
    bool wellFormed = true;
    Json::Value v = stringToJson(c.text, &wellFormed);
    EXPECT_EQ(v.type(), c.kind) << c.text.substr(0, 20);
    EXPECT_EQ(v.size(), 0u) << c.text.substr(0, 20);
    EXPECT_FALSE(wellFormed) << c.text.substr(0, 20);
    EXPECT_EQ(stringToJson(c.text), v) << c.text.substr(0, 20);
  }
}

// A broken object and a well-formed empty one read alike; only the flag tells
// a truncated reply from one that holds nothing.
TEST(Json, WellFormedTextsAreToldFromBrokenOnes) {
  struct Case {
    std::string text;
    Json::ValueType kind;
  };
  const Case cases[] = {
      {"{}", Json::objectValue},
      {"[]", Json::arrayValue},
      {"null", Json::nullValue},
      {" {\"a\":1} // trailing comment\n", Json::objectValue},
      {"7", Json::intValue},
  };
  for (const Case& c : cases) {
    bool wellFormed = false;
    Json::Value v = stringToJson(c.text, &wellFormed);
    EXPECT_TRUE(wellFormed) << c.text;
    EXPECT_EQ(v.type(), c.kind) << c.text;
  }
}
