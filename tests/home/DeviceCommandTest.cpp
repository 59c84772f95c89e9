/*
 * Checks the commands sent to a camera and the handling of its answers, without any network.
 * Commands are built as JSON bodies and queued in ServerChangeMgr, where the tests read them back
 * as bytes. Answers take the other way: a frame passes DeviceCommandWait, its body becomes a
 * Reply, and outcomeOf turns status and command into the step the screen takes. Most checks are
 * tables of cases, each run under SCOPED_TRACE so that a failure names its row.
 */
#include "home/DeviceCommand.h"

#include <gtest/gtest.h>

#include "core/base/JsonText.h"
#include "core/bus/EventCustonServerFrame.h"
#include "core/session/AccountData.h"
#include "core/session/ServerChangeMgr.h"
#include "home/DeviceCommandWait.h"
#include "ui/texts/LanguageManager.h"

namespace {

class DeviceCommandTest : public ::testing::Test {
 protected:
  // Both singletons outlive a single test. Without the reset, a request queued by one test would
  // still be counted by the next, and the exact queue sizes checked below would depend on the test
  // order.
  void SetUp() override {
    AccountData::resetInstanceForTest();
    ServerChangeMgr::resetInstanceForTest();
  }
};

// Sets the two numbers separately because they play different parts: id only has to be present for
// a send, while addr_id becomes the target of the request.
CameraInfo camera(int id, int addrId) {
  CameraInfo c;
  c.id = id;
  c.addr_id = addrId;
  return c;
}

}  // namespace

// The camera reads these bodies: the exact bytes are the contract.
TEST_F(DeviceCommandTest, BodiesAreTheCommandsTheCamerasRead) {
  EXPECT_EQ(jsonToString(DeviceCommand::body(DeviceCommand::kReboot)), "{\"command\":3}\n");
  // The keys stand in alphabetical order because JsonCpp writes object members sorted by name, not
  // in the order they were set. The line feed at the end is part of the compared text too.
  EXPECT_EQ(jsonToString(DeviceCommand::wifiBody("home", "secret99")),
            "{\"command\":1,\"wifipassword\":\"secret99\",\"wifissid\":\"home\"}\n");
  EXPECT_EQ(jsonToString(DeviceCommand::firmwareBody("https://f/x", "ab", "3.0.0")),
            "{\"command\":2,\"downMd5\":\"ab\",\"url\":\"https://f/x\",\"version_number\":\"3.0.0\"}\n");
}

TEST_F(DeviceCommandTest, QueuesPlainToTheCamerasOwnAddressOnly) {
  ASSERT_TRUE(DeviceCommand::send(camera(11, 901), DeviceCommand::body(DeviceCommand::kSdInfo)));
  const auto& queued = ServerChangeMgr::getInstance()->getRequests();
  // ASSERT rather than EXPECT: front() on an empty queue is undefined, so the test has to stop
  // here if nothing was queued.
  ASSERT_EQ(queued.size(), 1u);
  EXPECT_EQ(queued.front().cmd, 88);
  EXPECT_EQ(queued.front().type, 0);
  EXPECT_EQ(queued.front().mode, 0xFD);
  // The target is the address 901, not the camera id 11. The two values differ in this test so
  // that a mix-up shows.
  EXPECT_EQ(queued.front().target, 901);
  EXPECT_EQ(queued.front().body, "{\"command\":6}\n");
  // A camera without an address (or an empty record) cannot be reached:
  // nothing goes to the server in its name.
  EXPECT_FALSE(DeviceCommand::send(camera(11, 0), DeviceCommand::body(2)));
  EXPECT_FALSE(DeviceCommand::send(camera(0, 901), DeviceCommand::body(2)));
  // The count is still the one from the first send, so the two refused calls returned false and
  // also left the queue alone.
  EXPECT_EQ(ServerChangeMgr::getInstance()->getRequests().size(), 1u);
}

TEST_F(DeviceCommandTest, RepliesOfAnyShapeReadWithoutThrowing) {
  // A reply counts as parsed when its body is a JSON object, whatever its fields hold. A field of
  // the wrong kind falls back by itself: -1 for a number, empty for the message. So "6" as text
  // gives -1, 2.0 gives 2 as it is a whole number, and 99999999999 gives -1 because it does not
  // fit an int.
  struct Case {
    const char* body;
    bool parsed;
    int command, status;
    const char* message;
  } cases[] = {
      {R"({"command":6,"status":1,"message":"x"})", true, 6, 1, "x"},
      {R"({"command":"6","status":"1","message":5})", true, -1, -1, ""},
      {R"({"command":2.0,"status":[1],"message":{"a":1}})", true, 2, -1, ""},
      {R"({"command":99999999999,"status":null})", true, -1, -1, ""},
      {R"([1,2,3])", false, -1, -1, ""},
      {R"("text")", false, -1, -1, ""},
      {"", false, -1, -1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    DeviceCommand::Reply reply;
    EXPECT_EQ(DeviceCommand::parseReply(c.body, &reply), c.parsed);
    // For a refused body only the return value is checked; the contents of reply are not part of
    // what this test fixes.
    if (!c.parsed) continue;
    EXPECT_EQ(reply.command, c.command);
    EXPECT_EQ(reply.status, c.status);
    EXPECT_EQ(reply.message, c.message);
  }
}

TEST_F(DeviceCommandTest, WifiValuesTheCameraCouldNotJoinAreRefused) {
  using W = DeviceCommand::WifiCheck;
  // The password limits are tested on both sides: 7 characters are refused, 8 and 63 pass. At 64
  // characters only hex digits pass, so 64 times 'a' is accepted and 64 times 'p' is not. The text
  // with the tab has 9 characters, so it is the control character that fails it, not the length.
  // An SSID may have 32 characters, not 33.
  struct Case {
    std::string ssid, password;
    W expected;
  } cases[] = {
      {"home", "secret99", W::kOk},
      {"", "", W::kNoSsid},
      {std::string(32, 's'), "secret99", W::kOk},
      {std::string(33, 's'), "secret99", W::kSsidTooLong},
      {"home", "", W::kNoPassword},
      {"home", "short7!", W::kBadPassword},
      {"home", std::string(63, 'p'), W::kOk},
      {"home", std::string(64, 'p'), W::kBadPassword},
      {"home", std::string(64, 'a'), W::kOk},  // a raw hex key
      {"home", "with\ttab1", W::kBadPassword},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ssid + " / " + c.password);
    EXPECT_EQ(DeviceCommand::checkWifi(c.ssid, c.password), c.expected);
  }
}

TEST_F(DeviceCommandTest, SdCardCommandsNeedFirmware2_2_26) {
  // The parts compare as numbers, so "002.002.026" and "2.2.26" are the same version. A text
  // without three parts counts as unsupported: "002.003" is refused although 002.003.000 passes.
  struct Case {
    const char* firmware;
    bool supported;
  } cases[] = {{"002.002.026", true}, {"2.2.26", true},      {"002.003.000", true}, {"002.002.025", false},
               {"002.003", false},    {"", false},          {"abc", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.firmware);
    EXPECT_EQ(DeviceCommand::supportsSdCard(c.firmware), c.supported);
  }
}

// The camera's text is cut at fixed places; a short text must not throw.
TEST_F(DeviceCommandTest, SdCardTextCutsOnlyWhatTheMessageHas) {
  // The size is read at offset 25 and the used space at offset 51. Here 25 dots, 5 digits and 21
  // dots make 51 characters, so the second number starts exactly there and the MB behind it is
  // dropped.
  std::string full = std::string(25, '.') + "15000" + std::string(21, '.') + "1200MB";
  // A value whose offset lies at or past the end of the message becomes the given placeholder,
  // here "?". A value that is cut short is shown as far as it goes, as "12" is. The message of 51
  // x and "987" shows that the size is five characters taken as they are, digits or not.
  struct Case {
    std::string message;
    const char* text;
  } cases[] = {
      {"", "SD card size:?, used:?."},
      {std::string(24, 'x'), "SD card size:?, used:?."},
      {std::string(25, 'x') + "12345", "SD card size:12345, used:?."},
      {std::string(25, 'x') + "12", "SD card size:12, used:?."},
      {std::string(51, 'x') + "987", "SD card size:xxxxx, used:987."},
      {full, "SD card size:15000, used:1200."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message.size());
    EXPECT_EQ(DeviceCommand::sdCardText(c.message, "?"), c.text);
  }
}

// Only the camera asked, answering the command asked, ends the wait.
TEST_F(DeviceCommandTest, WaitTakesOnlyTheAskedCamerasAnswerToTheAskedCommand) {
  // Sender, frame type and command must all fit. Two answers carry another number than the one
  // asked and are still taken: 5 for an awaited 4, and 0 for an awaited 7, which is how a camera
  // answers a command it does not know.
  struct Case {
    const char* what;
    int awaited;
    int sender;
    int type;
    const char* body;
    bool taken;
  } cases[] = {
      {"own answer", 2, 901, 1, R"({"command":2,"status":1})", true},
      {"another camera", 2, 902, 1, R"({"command":2,"status":1})", false},
      {"the server", 2, -1, 1, R"({"command":2,"status":1})", false},
      {"another command", 2, 901, 1, R"({"command":3,"status":1})", false},
      {"a request, not a reply", 2, 901, 0, R"({"command":2,"status":1})", false},
      {"check answered as 5", 4, 901, 1, R"({"command":5,"status":1})", true},
      {"unknown command answered 0", 7, 901, 1, R"({"command":0,"status":1})", true},
      {"not JSON", 2, 901, 1, "]]", false},
      {"command as text", 2, 901, 1, R"({"command":"2","status":1})", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DeviceCommandWait wait;
    // The wait is armed with the camera's address, the same number a frame carries as its sender.
    wait.expect(901, c.awaited);
    EventCustonServerFrame frame(0xFD, 1, c.sender, 5, 88, static_cast<uint8_t>(c.type), c.body);
    DeviceCommand::Reply reply;
    EXPECT_EQ(wait.take(&frame, &reply), c.taken);
    // A frame that is not taken leaves the wait pending, so a stray frame cannot use up the wait
    // before the real answer arrives.
    EXPECT_EQ(wait.isPending(), !c.taken);
  }
  // A wait that was never armed takes nothing, even a frame that would fit in every other respect.
  DeviceCommandWait idle;
  EventCustonServerFrame frame(0xFD, 1, 901, 5, 88, 1, R"({"command":2,"status":1})");
  EXPECT_FALSE(idle.take(&frame, nullptr));
}

// The settings screen's reaction to its camera's answer, by status and
// command: what it shows, whether the overlay goes, where it leads.
TEST_F(DeviceCommandTest, ReplyOutcomesByStatusAndCommand) {
  using S = DeviceCommand::Step;
  // The overlay stays for 4 and 5 with status 1 because their step is a further query, whose
  // answer is still to come. Command 6 shows why status matters: 1 shows the sizes, 0 offers to
  // format, 2 reports no card. Pairs without a meaning, such as status 7 or the -1 of an
  // unreadable status, give kNothing and leave the overlay alone.
  struct Case {
    int status, command;
    S step;
    bool hide;
    const char* text;
  } cases[] = {
      {1, 2, S::kFirmwareDone, true, "Update Firmware Success"},
      {1, 1, S::kGoHome, true, ""},
      {1, 3, S::kGoHome, true, ""},
      {1, 4, S::kQuerySdInfo, false, ""},
      {1, 5, S::kQuerySdInfo, false, ""},
      {1, 6, S::kShowSdInfo, true, "SD card size:unknown, used:unknown."},
      {1, 7, S::kFormatDone, true, "The SD card format is finished!"},
      {1, 0, S::kMessage, true, "Please upgrade your camera's firmware to the latest version."},
      {1, 10, S::kNothing, false, ""},
      {0, 2, S::kFirmwareFailed, true, "Update Firmware Failed"},
      {0, 4, S::kMessage, true, "The Camera doesn't support SD card!"},
      {0, 5, S::kMessage, true, "SD card couldn't detected!"},
      {0, 6, S::kOfferFormat, true, "The SD card needs to be formatted!"},
      {0, 7, S::kMessage, true, "The SD card format is failed!"},
      {0, 3, S::kMessage, true, "The device is offline currently."},
      {2, 6, S::kMessage, true, "SD card couldn't detected!"},
      {2, 4, S::kNothing, false, ""},
      {-1, 2, S::kNothing, false, ""},
      {7, 2, S::kNothing, false, ""},
  };
  // The expected texts are the English ones, so the language is fixed before any outcome is built.
  LanguageManager::getInstance()->setLanguage(LanguageManager::kEnglish);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "status " << c.status << " command " << c.command);
    // The message stays empty, which is why the row with status 1 and command 6 expects "unknown"
    // for both sizes.
    DeviceCommand::Reply reply;
    reply.status = c.status;
    reply.command = c.command;
    DeviceCommand::Outcome outcome = DeviceCommand::outcomeOf(reply);
    EXPECT_EQ(outcome.step, c.step);
    EXPECT_EQ(outcome.hideOverlay, c.hide);
    EXPECT_EQ(outcome.text, c.text);
  }
}
