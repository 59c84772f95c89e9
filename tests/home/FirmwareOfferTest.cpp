/*
 * Tests the decision whether a camera is offered new firmware. The model is read from the serial
 * number in the camera's parameters, the server is asked for the versions of that model, and its
 * reply is checked field by field before it becomes an offer. Versions are compared by their three
 * numbers. Home uses a coarser rule, which looks only at the first number and the versions kept in
 * the global versionInfo.
 */
#include "home/FirmwareOffer.h"

#include <gtest/gtest.h>

#include "core/base/GlobalValues.h"
#include "core/base/JsonText.h"
#include "core/session/AccountData.h"
#include "core/session/ServerChangeMgr.h"

namespace {

// 32 hex digits in both cases, so the accepted offer also shows that capital letters are allowed.
const char* const kMd5 = "0123456789abcdef0123456789ABCDEF";

// Builds a reply that is complete apart from its arguments, so each case below can spoil a single
// thing. Calling append on the unset member turns it into a list.
Json::Value versionsReply(const std::string& url, const std::string& md5, const std::string& version) {
  Json::Value entry;
  entry["type"] = "ABC";
  entry["url"] = url;
  entry["md5"] = md5;
  entry["version_number"] = version;
  Json::Value reply;
  reply["status"] = 1;
  reply["type"] = "ABC";
  reply["versions"].append(entry);
  return reply;
}

}  // namespace

// The camera fetches and runs what the offer names: only a well-formed
// offer from the server itself is made.
TEST(FirmwareOffer, OnlyAWellFormedOfferFromTheServerIsMade) {
  // The first row is the pattern and the rows after it each break one rule: the sender must be -1,
  // the url https without blanks, the md5 32 hex digits, the version three numbers with nothing
  // behind them. The last rows give wrong JSON kinds where a list or an object is expected, which
  // must be refused without throwing.
  struct Case {
    const char* what;
    Json::Value reply;
    int sender;
    bool offered;
  } cases[] = {
      {"good", versionsReply("https://fw.example/a.bin", kMd5, "3.0.0"), -1, true},
      {"from a peer", versionsReply("https://fw.example/a.bin", kMd5, "3.0.0"), 901, false},
      {"plain http", versionsReply("http://fw.example/a.bin", kMd5, "3.0.0"), -1, false},
      {"blank in url", versionsReply("https://fw.example/a b", kMd5, "3.0.0"), -1, false},
      {"short md5", versionsReply("https://fw.example/a.bin", "0123", "3.0.0"), -1, false},
      {"md5 not hex", versionsReply("https://fw.example/a.bin", std::string(32, 'z'), "3.0.0"), -1, false},
      {"version with letters", versionsReply("https://fw.example/a.bin", kMd5, "3.0.0;rm"), -1, false},
      {"two-part version", versionsReply("https://fw.example/a.bin", kMd5, "3.0"), -1, false},
      {"status 0", [] { auto r = versionsReply("https://f.example/a", kMd5, "3.0.0"); r["status"] = 0; return r; }(), -1, false},
      {"versions not a list", [] { auto r = versionsReply("https://f.example/a", kMd5, "3.0.0"); r["versions"] = "x"; return r; }(), -1, false},
      {"entries not objects", stringToJson(R"({"status":1,"versions":[1,"ABC",[2]]})"), -1, false},
      {"reply not an object", stringToJson("[1]"), -1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FirmwareOffer offer;
    EXPECT_EQ(FirmwareOffer::fromReply(c.reply, c.sender, "ABC", &offer), c.offered);
    if (c.offered) EXPECT_EQ(offer.version, "3.0.0");
  }
}

TEST(FirmwareOffer, TheFirstEntryOfTheModelIsTaken) {
  // The order in the list decides, not the version: 3.0.0 is taken although 4.0.0 follows for the
  // same model, and 9.9.9 is passed over because it belongs to another one.
  Json::Value reply = stringToJson(R"({"status":1,"versions":[
      {"type":"XYZ","url":"https://x.example/x","md5":"0123456789abcdef0123456789abcdef","version_number":"9.9.9"},
      {"type":"ABC","url":"https://a.example/1","md5":"0123456789abcdef0123456789abcdef","version_number":"3.0.0"},
      {"type":"ABC","url":"https://a.example/2","md5":"0123456789abcdef0123456789abcdef","version_number":"4.0.0"}]})");
  FirmwareOffer offer;
  ASSERT_TRUE(FirmwareOffer::fromReply(reply, -1, "ABC", &offer));
  EXPECT_EQ(offer.url, "https://a.example/1");
  // An empty model matches nothing, so a camera whose model is unknown gets no offer.
  EXPECT_FALSE(FirmwareOffer::fromReply(reply, -1, "", &offer));
}

// Versions compare as numbers: a padded text is the same version, and an
// older latest is never offered as an update.
TEST(FirmwareOffer, NewerComparesNumbers) {
  // As numbers 2.10.0 is newer than 2.9.9, while a comparison of the texts would say the opposite.
  // If either side is empty or lacks one of its three parts, the answer is no.
  struct Case {
    const char* latest;
    const char* current;
    bool newer;
  } cases[] = {
      {"3.0.0", "2.2.26", true},       {"2.2.26", "002.002.026", false}, {"2.9.9", "3.0.0", false},
      {"2.10.0", "2.9.9", true},       {"3.0.0", "3.0.0", false},        {"3.0.0", "", false},
      {"", "2.2.26", false},           {"3.0.0", "002.002", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.latest) + " vs " + c.current);
    EXPECT_EQ(FirmwareOffer::isNewer(c.latest, c.current), c.newer);
  }
}

TEST(FirmwareOffer, HomeOffersOnlyAHigherFirstNumberOfAKnownModel) {
  AccountData::resetInstanceForTest();
  // The latest versions by model, as isMajorUpdate reads them. BAD holds a text that is no
  // version, to show that it leads to no offer.
  versionInfo = stringToJson(R"({"ABC":"3.0.0","OLD":"2.9.9","BAD":"x"})");
  // Only the first number counts: 2.9.0 against 2.9.9 is no major update although it is older.
  // 3.1.0 against 2.9.9 has the higher number on the camera's side, so nothing is offered there
  // either.
  struct Case {
    const char* firmware;
    const char* model;
    bool offered;
  } cases[] = {
      {"002.002.026", "ABC", true},  {"2.2.26", "ABC", true},  {"3.0.0", "ABC", false}, {"3.1.0", "OLD", false},
      {"2.9.0", "OLD", false},       {"1.0.0", "ZZZ", false},  {"", "ABC", false},      {"1.0.0", "BAD", false},
      {"1.0.0", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.firmware) + " / " + c.model);
    EXPECT_EQ(FirmwareOffer::isMajorUpdate(c.firmware, c.model), c.offered);
  }
  // versionInfo is global, so it is emptied again for the tests that run after this one.
  versionInfo = Json::Value();
}

TEST(FirmwareOffer, ModelAndFirmwareComeFromTheParameters) {
  // The model is the part before the first dash, or the whole text when there is no dash.
  EXPECT_EQ(FirmwareOffer::modelOf("ABC-0001-X"), "ABC");
  EXPECT_EQ(FirmwareOffer::modelOf("ABC"), "ABC");
  EXPECT_EQ(FirmwareOffer::modelOf(""), "");
  EXPECT_EQ(FirmwareOffer::serialOf(R"({"serial_number":"ABC-1"})"), "ABC-1");
  // A value that is not text reads as empty, and so does a parameter text that is not an object,
  // as in the last line.
  EXPECT_EQ(FirmwareOffer::serialOf(R"({"serial_number":{"a":1}})"), "");
  EXPECT_EQ(FirmwareOffer::firmwareOf(R"({"firmware":[1]})"), "");
  EXPECT_EQ(FirmwareOffer::firmwareOf("[]"), "");
}

// A serial number without a model cannot be asked about: nothing goes out,
// so no overlay waits for an answer that cannot come.
TEST(FirmwareOffer, VersionsAreAskedOnlyForACameraWithAModel) {
  ServerChangeMgr::resetInstanceForTest();
  // Stricter than modelOf: "ABC" without a dash does have a model there, yet no question is sent
  // for it. "-0001" has a dash but nothing before it.
  struct Case {
    const char* parameters;
    bool asked;
  } cases[] = {
      {R"({"serial_number":"ABC-0001"})", true},
      {R"({"serial_number":"ABC"})", false},
      {R"({"serial_number":"-0001"})", false},
      {R"({"serial_number":7})", false},
      {"{}", false},
      {"not json", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.parameters);
    CameraInfo camera;
    camera.id = 11;
    camera.parameters = c.parameters;
    EXPECT_EQ(FirmwareOffer::askVersions(camera), c.asked);
  }
  const auto& queued = ServerChangeMgr::getInstance()->getRequests();
  // Of the six cases only the first may have queued a request, so a false return also means that
  // nothing was sent.
  ASSERT_EQ(queued.size(), 1u);
  EXPECT_EQ(queued.front().cmd, 8);
  EXPECT_EQ(queued.front().mode, 0xFE);
  EXPECT_EQ(queued.front().target, -1);
  // Only the model goes to the server; the rest of the serial number is left out.
  EXPECT_EQ(queued.front().body, "{\"type\":\"ABC\"}\n");
}
