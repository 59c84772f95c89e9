// Every screen that reads server JSON must survive any reply of the right
// command whatever its values hold: each value of a recorded reply is
// replaced in turn by each other kind of JSON value and by numbers at the
// edges of the integer types (also inside members whose text is itself
// JSON), each variant goes to a fresh screen, and afterwards nothing threw
// and the screen still answers a tap on its back button. A screen joins
// with one row: how to open it and the replies it takes. Test thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "cocos2d.h"
#include "support/SceneHarness.h"

namespace testsupport {

// One frame a screen takes, as the bus hands it over.
struct RecordedFrame {
  int sender = -1;
  uint8_t cmd = 0;
  uint8_t type = 1;
  std::string body;
  // What the user does on the screen before this frame comes (a tap on
  // Save, whose answer it is); empty: nothing. Runs for the recorded frame
  // and for each of its variants alike.
  std::function<void(cocos2d::Node* screen)> before = nullptr;
};

// A frame the gateway itself sends, as the type-swap tables list them.
inline RecordedFrame fromServer(uint8_t cmd, const std::string& body) { return {-1, cmd, 1, body}; }

// One variant of a body: where the value was swapped, and the new body.
struct TypeSwap {
  std::string where;
  std::string body;
};

// The variants of a JSON body, the root itself included. A value is
// swapped at the first place its path (array positions left out) occurs,
// so the elements of a long list cost as much as one element.
std::vector<TypeSwap> typeSwaps(const std::string& body);

struct TypeSwapRow {
  std::string name;
  // Shows a fresh screen as the running content and returns it; frames
  // that must come before the recorded ones are the caller's to deliver.
  std::function<cocos2d::Node*()> open;
  // The replies the screen takes, in the order it takes them: variants of
  // frame k reach a screen that was given frames 0 .. k-1 as recorded.
  std::vector<RecordedFrame> frames;
  // What the user does with what the reply showed, before leaving: taps on
  // the rows the reply built (empty: nothing).
  std::function<void(cocos2d::Node* screen)> use;
  // Seconds to let pass before the tap, so that the screen's own waits
  // (the loading overlay's time-out) end as they would for the user.
  float settleSeconds = 125;
  // For a screen without a back button (a setup the user must finish): the
  // tap it must still answer, true when it did. Empty: the back button.
  std::function<bool(cocos2d::Node* screen)> answers = nullptr;
  // Taps on back that take the user off the screen (a list in its manage
  // mode goes back to its run mode first).
  int backTaps = 1;
};

// Runs every variant of every frame of the row; reports each variant that
// threw or left the screen deaf as a test failure naming it.
void runTypeSwaps(SceneHarness& harness, const TypeSwapRow& row);

// For what reads frames without a screen of its own (the device host, the
// home's Z-Wave buttons): the body and each of its variants go to `take`,
// then `answers` must hold; reports each variant that threw or broke it.
void runBodySwaps(const std::string& what, const std::string& body, const std::function<void(const std::string&)>& take,
                  const std::function<bool()>& answers);

// Back from a screen that leads home finds a plain home named "Main" (the
// real one belongs to another room); ends with the test's fixture.
void useStandInHome();

// A use: taps each button of that name below the screen in turn and, when
// the tap opens a pick list of that node name, picks its last row.
void tapEachAndPick(SceneHarness& harness, cocos2d::Node* screen, const std::string& buttonName,
                    const std::string& listName);
// A use: taps the first node of each name below the screen that is shown.
void tapEach(SceneHarness& harness, cocos2d::Node* screen, const std::vector<std::string>& names);

// The check after each variant, also for a screen's own tests: time runs
// on, dialogs are answered with their first button, what else lies over
// the screen is closed, then a tap on the title bar's back button must
// take the screen off the running scene.
bool answersBackTap(SceneHarness& harness, cocos2d::Node* screen, float settleSeconds, int backTaps = 1);
// The first half of it: time runs on and what covers the screen is closed.
void settle(SceneHarness& harness, cocos2d::Node* screen, float settleSeconds);

}  // namespace testsupport
