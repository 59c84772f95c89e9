// Drives the engine by hand for screen tests: a headless view, a frame
// clock under the test's control (no sleeping), node look-up by name path,
// touches, keys and typed text, and screenshots. One per test, on the
// test's thread.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "cocos2d.h"

namespace testsupport {

class SceneHarness {
 public:
  static constexpr float kFrame = 1.0f / 60;
  // A frame of stepToNow counts at most this long: after a wait without
  // frames (for another program, say) the screens' timers take what they
  // would have seen, not the whole wait at once; a link's silence count would
  // otherwise take seconds in which the gateway's heartbeats did arrive.
  static constexpr float kMaxWallFrame = 0.1f;

  struct Options {
    cocos2d::Size frame{640, 853};
    cocos2d::Size design{640, 853};
    cocos2d::ResolutionPolicy policy = cocos2d::ResolutionPolicy::EXACT_FIT;
    std::string title = "Orvendale";
  };

  SceneHarness();
  explicit SceneHarness(const Options& options);
  // Ends the running scene and drops every job, listener and texture.
  ~SceneHarness();
  SceneHarness(const SceneHarness&) = delete;
  SceneHarness& operator=(const SceneHarness&) = delete;

  // Makes the scene the running one (replacing any) and runs one frame.
  cocos2d::Scene* run(cocos2d::Scene* scene);
  // Wraps a node (a screen layout) in a new scene, then as run().
  cocos2d::Scene* runNode(cocos2d::Node* node);
  cocos2d::Scene* scene() const;
  cocos2d::Director* director() const { return cocos2d::Director::getInstance(); }
  cocos2d::GLView* view() const { return view_; }

  // Frames of dt seconds each; the autorelease pool drains after each.
  void step(float dt = kFrame);
  void steps(int frames, float dt = kFrame);
  // Frames of dt until at least `seconds` have passed.
  void advance(float seconds, float dt = kFrame);
  // One frame of the wall time since the last one (at most kMaxWallFrame),
  // as the program runs its frames: for a screen that talks to real peers,
  // whose clocks (a gateway's heartbeats, a camera's pictures) run on wall
  // time. Frames of kFrame polled every few milliseconds run the frame clock
  // about three times too fast, and the link's 15 s silence rule then fires
  // between two heartbeats 5 s apart.
  void stepToNow();
  // Seconds of frames run so far.
  double clock() const { return clock_; }

  // "a/b/c": children by name from the running scene, one level per part;
  // a part "#12" matches the tag 12, "*" any child. Null when absent.
  cocos2d::Node* find(const std::string& path) const;
  template <class T>
  T* findAs(const std::string& path) const {
    return dynamic_cast<T*>(find(path));
  }
  // The first node of that name anywhere below the running scene (depth
  // first, in child order), or null; findAll gives every one.
  cocos2d::Node* findAnywhere(const std::string& name) const;
  std::vector<cocos2d::Node*> findAll(const std::string& name) const;
  // The first node of that name below the given node (depth first), or null.
  static cocos2d::Node* findBelow(cocos2d::Node* node, const std::string& name);
  // Every text shown by ui::Text nodes and button titles, in tree order.
  std::vector<std::string> visibleTexts() const;

  // The node's centre in design coordinates.
  static cocos2d::Vec2 centreOf(const cocos2d::Node* node);
  // Touch down and up at the point, then one frame.
  void tap(const cocos2d::Vec2& point);
  // Taps the node's centre; false (no touch) when the node is not shown in
  // the running scene.
  bool tap(const cocos2d::Node* node);
  bool tap(const std::string& path);
  void touchDown(const cocos2d::Vec2& point, int id = 0);
  void touchMove(const cocos2d::Vec2& point, int id = 0);
  void touchUp(const cocos2d::Vec2& point, int id = 0);
  void touchCancel(const cocos2d::Vec2& point, int id = 0);
  // Down at from, `moves` moves with a frame after each, up at to, a frame.
  void drag(const cocos2d::Vec2& from, const cocos2d::Vec2& to, int moves = 8);

  // Text for the field holding the keyboard focus (false when none).
  bool typeText(const std::string& utf8);
  bool pressBackspace();
  bool pressReturn();
  // The Escape key, which reaches the program as the back key.
  void pressBack();
  void pressKey(cocos2d::EventKeyboard::KeyCode code);

  // Draws the running scene now and writes it as PNG.
  bool saveScreenshot(const std::string& path);
  bool screenshot(cocos2d::Image* out);

 private:
  cocos2d::GLView* view_ = nullptr;
  double clock_ = 0;
  std::chrono::steady_clock::time_point lastFrame_ = std::chrono::steady_clock::now();
};

}  // namespace testsupport
