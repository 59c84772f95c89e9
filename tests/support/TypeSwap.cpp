/*
 * Checks that code taking JSON replies survives values of the wrong type. typeSwaps() parses a
 * recorded body and has collect() build copies that each differ in one value. runBodySwaps() feeds
 * them to a plain function, while runTypeSwaps() opens a screen for each one, replays the earlier
 * frames and delivers the changed one. A variant fails when a std::exception escapes or when the
 * code no longer answers afterwards, by default judged by whether the back button still leaves the
 * screen.
 */
#include "support/TypeSwap.h"

#include <gtest/gtest.h>

#include <exception>
#include <limits>
#include <set>
#include <utility>

#include <json/value.h>

#include "core/base/JsonText.h"
#include "support/ScreenTestSetup.h"
#include "ui/dialogs/PopListView.h"
#include "ui/frame/BaseLayout.h"
#include "ui/frame/GlobalMethod.h"
#include "ui/widgets/TopBar.h"

namespace testsupport {

namespace {

// A failing row names this many variants, then stops: one fault usually
// shows in every variant after it.
constexpr int kFailuresShown = 12;

struct Replacement {
  Json::Value value;
  const char* name;
};

// The first six entries sit at the index that kindOf() gives their kind, and collect() relies on
// that. Edge numbers belong after them.
const std::vector<Replacement>& replacements() {
  static const std::vector<Replacement> all = {
      {Json::Value(), "null"},
      {Json::Value(true), "true"},
      {Json::Value(7), "7"},
      {Json::Value("x"), "\"x\""},
      {Json::Value(Json::arrayValue), "[]"},
      {Json::Value(Json::objectValue), "{}"},
      {Json::Value(Json::UInt64(1) << 31), "2^31"},
      {Json::Value(-(Json::Int64(1) << 31) - 1), "-2^31-1"},
      {Json::Value(Json::UInt64(1) << 63), "2^63"},
      {Json::Value(std::numeric_limits<Json::UInt64>::max()), "2^64-1"},
      {Json::Value(1e300), "1e300"},
  };
  return all;
}

// The kind a replacement stands for: a value is replaced only by the other
// kinds, and by the edge numbers unless it is one.
int kindOf(const Json::Value& v) {
  // These numbers are indexes into replacements(), so the two must change together.
  if (v.isNull()) return 0;
  if (v.isBool()) return 1;
  if (v.isNumeric()) return 2;
  if (v.isString()) return 3;
  if (v.isArray()) return 4;
  return 5;
}

struct Variant {
  std::string where;
  Json::Value value;
};

// The variants of v (each a whole new v); seen holds the paths, array
// positions left out, whose value was swapped already.
void collect(const Json::Value& v, const std::string& where, const std::string& path, std::set<std::string>& seen,
             std::vector<Variant>& out) {
  // In [{"id":1},{"id":2}] both ids have the path "[].id", so only the first is swapped. A key
  // that first appears in a later row has a new path and is still swapped.
  if (seen.insert(path).second) {
    for (size_t i = 0; i < replacements().size(); ++i) {
      const Replacement& r = replacements()[i];
      bool basic = i < 6;
      // A 7 skips the basic entry of its own kind and gets the other five plus the five edge
      // numbers, ten variants in all.
      if (basic ? static_cast<int>(i) == kindOf(v) : r.value == v) continue;
      out.push_back({where + " = " + r.name, r.value});
    }
  }
  if (v.isObject()) {
    for (const std::string& key : v.getMemberNames()) {
      // The recursion returns variants of the member alone; each is then set into a copy of v, so
      // at the top level every variant is a complete body with one change.
      std::vector<Variant> inner;
      collect(v[key], where + "." + key, path + "." + key, seen, inner);
      for (Variant& c : inner) {
        Json::Value copy = v;
        copy[key] = std::move(c.value);
        out.push_back({std::move(c.where), std::move(copy)});
      }
    }
  } else if (v.isArray()) {
    for (Json::ArrayIndex i = 0; i < v.size(); ++i) {
      std::vector<Variant> inner;
      collect(v[i], where + "[" + std::to_string(i) + "]", path + "[]", seen, inner);
      for (Variant& c : inner) {
        Json::Value copy = v;
        copy[i] = std::move(c.value);
        out.push_back({std::move(c.where), std::move(copy)});
      }
    }
  } else if (v.isString()) {
    // A member whose text is JSON (scene actions, device parameters) is
    // read a second time: its values are swapped too, the text rewritten.
    bool wellFormed = false;
    Json::Value inside = stringToJson(v.asString(), &wellFormed);
    // Text such as "7" parses as JSON too, but holds nothing to descend into, and the string
    // itself was swapped above.
    if (!wellFormed || !(inside.isObject() || inside.isArray())) return;
    std::vector<Variant> inner;
    collect(inside, where + "~", path + "~", seen, inner);
    for (Variant& c : inner) out.push_back({std::move(c.where), Json::Value(jsonToString(c.value))});
  }
}

// The hook runs only while the screen is up, but the frame goes to the bus either way, as a late
// reply would.
void deliver(SceneHarness& harness, cocos2d::Node* screen, const RecordedFrame& f, const std::string& body) {
  if (f.before && screen->isRunning()) f.before(screen);
  deliverFrame(harness, f.sender, f.cmd, f.type, body);
}

// Prefers the top bar's left button and falls back to a widget named "back"; null when there is
// neither.
cocos2d::ui::Widget* backButtonOf(cocos2d::Node* screen) {
  auto* layout = dynamic_cast<BaseLayout*>(screen);
  if (layout && layout->topBar && layout->topBar->leftButton) return layout->topBar->leftButton;
  return dynamic_cast<cocos2d::ui::Widget*>(SceneHarness::findBelow(screen, "back"));
}

// Answers the open dialogs with their first button, then closes what else
// lies over the screen's container (pick lists). The loading overlay stays:
// one still up after its time-out is a wait that never ends.
void closeCovers(SceneHarness& harness, cocos2d::Node* screen) {
  // The limit keeps a dialog that reopens on each answer from holding the test here forever.
  for (int i = 0; i < 8; ++i) {
    auto* box = harness.findAs<PopListView>(PopListView::kNodeName);
    if (!box) break;
    cocos2d::ui::Button* button = box->okButton ? box->okButton : box->cancelButton;
    // A dialog whose button is missing or hidden cannot be tapped, so it is removed directly.
    if (!button || !harness.tap(button)) PopListView::removeFromScene();
    harness.advance(0.5f);
  }
  cocos2d::Scene* scene = harness.scene();
  if (!scene || !screen->isRunning()) return;
  // Climbs to the direct child of the scene that contains the screen, so that this one is spared
  // below.
  cocos2d::Node* holder = screen;
  while (holder->getParent() && holder->getParent() != scene) holder = holder->getParent();
  // Collected first, because removing a child changes the list being walked.
  std::vector<cocos2d::Node*> covers;
  for (cocos2d::Node* child : scene->getChildren())
    if (child != holder && child->getName() != "loading") covers.push_back(child);
  for (cocos2d::Node* c : covers) c->removeFromParent();
  harness.step();
}

}  // namespace

std::vector<TypeSwap> typeSwaps(const std::string& body) {
  bool wellFormed = false;
  Json::Value root = stringToJson(body, &wellFormed);
  std::vector<TypeSwap> out;
  if (!wellFormed) return out;
  std::set<std::string> seen;
  std::vector<Variant> variants;
  // The root is swapped as well, giving "reply = null"; deeper variants read like
  // "reply.list[0].id = null".
  collect(root, "reply", "", seen, variants);
  out.reserve(variants.size());
  for (Variant& v : variants) out.push_back({std::move(v.where), jsonToString(v.value)});
  return out;
}

void runBodySwaps(const std::string& what, const std::string& body, const std::function<void(const std::string&)>& take,
                  const std::function<bool()>& answers) {
  // The unchanged body goes first, so a fault that has nothing to do with a swap shows under its
  // own name.
  std::vector<TypeSwap> variants{{"the recorded body", body}};
  for (TypeSwap& v : typeSwaps(body)) variants.push_back(std::move(v));
  int failures = 0;
  for (const TypeSwap& v : variants) {
    std::string fault;
    try {
      take(v.body);
      // A body can be taken without a throw and still leave the receiver broken, so it is asked
      // after each one.
      if (!answers()) fault = "it no longer answers a well-formed request";
    } catch (const std::exception& e) {
      fault = std::string("threw ") + e.what();
    }
    if (fault.empty()) continue;
    ADD_FAILURE() << what << " with " << v.where << ": " << fault << "\n  " << v.body.substr(0, 600);
    if (++failures >= kFailuresShown) return;
  }
}

void useStandInHome() {
  // Code that builds the home screen through this factory gets an empty layout named "Main" from
  // now on; nothing here restores the former factory.
  GlobalMethod::setHomeFactory([](const cocos2d::Size&) {
    auto* home = cocos2d::ui::Layout::create();
    home->setName("Main");
    return home;
  });
}

void tapEachAndPick(SceneHarness& harness, cocos2d::Node* screen, const std::string& buttonName,
                    const std::string& listName) {
  // Rows are rebuilt by a pick: the buttons are looked up again each time.
  for (size_t i = 0;; ++i) {
    std::vector<cocos2d::Node*> buttons;
    std::vector<cocos2d::Node*> below{screen};
    while (!below.empty()) {
      cocos2d::Node* n = below.back();
      below.pop_back();
      if (n != screen && n->getName() == buttonName) buttons.push_back(n);
      std::vector<cocos2d::Node*> children(n->getChildren().begin(), n->getChildren().end());
      // Children are pushed in reverse, so they pop in tree order. Index i then means the same row
      // on each pass, provided a rebuild keeps the number and order of the rows.
      below.insert(below.end(), children.rbegin(), children.rend());
    }
    if (i >= buttons.size() || !screen->isRunning()) return;
    // A button that is not shown is passed over, and the loop goes on with the next index.
    if (!harness.tap(buttons[i])) continue;
    auto* list = harness.findAs<PopListView>(listName);
    if (list && !list->getItems().empty()) harness.tap(list->getItems().back());
    harness.advance(0.5f);
  }
}

void tapEach(SceneHarness& harness, cocos2d::Node* screen, const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    // An earlier tap may have closed the screen, which leaves nothing more to tap.
    if (!screen->isRunning()) return;
    if (cocos2d::Node* n = SceneHarness::findBelow(screen, name)) harness.tap(n);
    harness.step();
  }
}

void settle(SceneHarness& harness, cocos2d::Node* screen, float settleSeconds) {
  // Twice: a dialog answered may start a wait of its own (a confirmed delete).
  for (int round = 0; round < 2; ++round) {
    // Frames of 5 s make long time-outs cheap: 12 s takes three frames and ends at 15 s.
    if (settleSeconds > 0) harness.advance(settleSeconds, 5.0f);
    closeCovers(harness, screen);
  }
}

bool answersBackTap(SceneHarness& harness, cocos2d::Node* screen, float settleSeconds, int backTaps) {
  settle(harness, screen, settleSeconds);
  for (int i = 0; i < backTaps; ++i) {
    // A reply may rightly have taken the user elsewhere (a save confirmed).
    if (!screen->isRunning()) return true;
    cocos2d::ui::Widget* back = backButtonOf(screen);
    // A back button that is missing or hidden counts as no answer.
    if (!back || !harness.tap(back)) return false;
    harness.advance(1.0f);
  }
  // After the last allowed tap the screen must be gone; one still running did not react.
  return !screen->isRunning();
}

void runTypeSwaps(SceneHarness& harness, const TypeSwapRow& row) {
  int failures = 0;
  // Runs one variant of frame k and tells the caller whether to go on: true even after a failure,
  // until kFailuresShown is reached, and false at once when the screen does not open.
  auto check = [&](size_t k, const std::string& body, const std::string& where) {
    cocos2d::Node* screen = row.open();
    if (!screen) {
      ADD_FAILURE() << row.name << ": the screen does not open";
      return false;
    }
    // A reply may remove the screen, yet isRunning() is still asked afterwards; the reference
    // keeps the object alive until the release below, which a caught exception reaches too.
    screen->retain();
    std::string fault;
    try {
      // The earlier frames go in as recorded, so for k = 2 frames 0 and 1 bring the new screen to
      // the state in which frame 2 arrives.
      for (size_t i = 0; i < k; ++i) deliver(harness, screen, row.frames[i], row.frames[i].body);
      deliver(harness, screen, row.frames[k], body);
      if (row.use && screen->isRunning()) row.use(screen);
      if (row.answers) {
        settle(harness, screen, row.settleSeconds);
        // A screen that has left by itself is no fault, so its check is skipped.
        if (screen->isRunning() && !row.answers(screen)) fault = "it no longer answers a tap";
      } else if (!answersBackTap(harness, screen, row.settleSeconds, row.backTaps)) {
        fault = "its back button no longer answers";
      }
    } catch (const std::exception& e) {
      fault = std::string("threw ") + e.what();
    }
    screen->release();
    if (fault.empty()) return true;
    ADD_FAILURE() << row.name << ", frame " << static_cast<int>(row.frames[k].cmd) << " with " << where << ": "
                  << fault << "\n  " << body.substr(0, 600);
    return ++failures < kFailuresShown;
  };
  for (size_t k = 0; k < row.frames.size(); ++k) {
    // The recorded frame itself first: a row that fails here is wrong.
    if (!check(k, row.frames[k].body, "the recorded reply")) return;
    for (const TypeSwap& swap : typeSwaps(row.frames[k].body)) {
      if (!check(k, swap.body, swap.where)) return;
    }
  }
}

}  // namespace testsupport
