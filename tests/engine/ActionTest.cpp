/*
 * Runs cocos2d actions on nodes in a live scene and checks what they leave behind: callback order,
 * final position, scale and opacity, visibility, and how many actions still run. Each test makes
 * its own SceneHarness, gives actions to a node or to the scene, then moves time forward by hand
 * before checking. The times are chosen to fall clearly before or after an action's end, so
 * changing a duration means changing the advances that go with it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "cocos2d.h"
#include "support/SceneHarness.h"

using namespace cocos2d;
using testsupport::SceneHarness;

namespace {

// Starts an empty scene only if the harness has none yet. The scene's reference keeps the node
// alive, so a test that removes the node must retain it to go on using the pointer.
Node* onScene(SceneHarness& h) {
  if (!h.scene()) h.run(Scene::create());
  Node* n = Node::create();
  h.scene()->addChild(n);
  return n;
}

}  // namespace

TEST(Actions, SequenceRunsItsPartsInOrderAndEndsAtTheTarget) {
  SceneHarness h;
  Node* n = onScene(h);
  std::vector<std::string> log;
  n->runAction(Sequence::create(DelayTime::create(0.5f), CallFunc::create([&] { log.push_back("a"); }),
                                MoveTo::create(0.5f, Vec2(100, 50)), CallFunc::create([&] { log.push_back("b"); }),
                                nullptr));
  // 0.45 s is short of the 0.5 s delay. The next advance reaches 0.55 s, past "a" but inside the
  // move, and the last reaches 1.15 s, past the end at 1.0 s.
  h.advance(0.45f, 0.05f);
  EXPECT_TRUE(log.empty());
  h.advance(0.1f, 0.05f);
  EXPECT_EQ(log, (std::vector<std::string>{"a"}));
  h.advance(0.6f, 0.05f);
  EXPECT_EQ(log, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(n->getPosition(), Vec2(100, 50));
  EXPECT_EQ(n->getNumberOfRunningActions(), 0);
}

TEST(Actions, LongFrameStillRunsEveryCallbackOfASequence) {
  SceneHarness h;
  Node* n = onScene(h);
  std::vector<std::string> log;
  n->runAction(Sequence::create(CallFunc::create([&] { log.push_back("1"); }), DelayTime::create(0.1f),
                                CallFunc::create([&] { log.push_back("2"); }), DelayTime::create(0.1f),
                                CallFunc::create([&] { log.push_back("3"); }), nullptr));
  // An interval action counts its first tick as time zero, so this empty step uses it up and the 5
  // s frame then jumps both delays at once.
  h.step(0.0f);
  h.step(5.0f);
  EXPECT_EQ(log, (std::vector<std::string>{"1", "2", "3"}));
}

TEST(Actions, SpinnerRepeatsForeverUntilStopped) {
  SceneHarness h;
  Node* n = onScene(h);
  n->runAction(RepeatForever::create(Sequence::create(RotateBy::create(1.0f, 360), nullptr)));
  h.advance(2.5f, 0.05f);
  // 2.5 turns are 900 degrees, which leaves 180; one 0.05 s step is 18 degrees, so the tolerance
  // covers about one frame.
  EXPECT_NEAR(std::fmod(n->getRotation(), 360.0f), 180.0f, 20.0f);
  EXPECT_EQ(n->getNumberOfRunningActions(), 1);
  n->stopAllActions();
  float at = n->getRotation();
  h.advance(0.5f);
  EXPECT_EQ(n->getRotation(), at);
}

TEST(Actions, ScaleFadeAndMoveByReachTheirEnds) {
  SceneHarness h;
  Node* n = onScene(h);
  n->setPosition(Vec2(10, 10));
  n->runAction(ScaleTo::create(1.0f, 1.5f));
  n->runAction(FadeTo::create(0.5f, 0));
  n->runAction(MoveBy::create(0.5f, Vec2(0, 25)));
  h.advance(1.2f, 0.1f);
  EXPECT_FLOAT_EQ(n->getScale(), 1.5f);
  EXPECT_EQ(n->getOpacity(), 0);
  EXPECT_EQ(n->getPosition(), Vec2(10, 35));
  auto* back = MoveBy::create(0.5f, Vec2(0, 25))->reverse();
  n->runAction(back);
  h.advance(0.7f, 0.1f);
  EXPECT_EQ(n->getPosition(), Vec2(10, 10));
}

TEST(Actions, BlinkStoppedShowsTheNodeAgain) {
  SceneHarness h;
  Node* n = onScene(h);
  Action* blink = n->runAction(RepeatForever::create(Blink::create(1.0f, 2)));
  bool sawHidden = false;
  for (int i = 0; i < 20; ++i) {
    h.step(0.05f);
    sawHidden |= !n->isVisible();
  }
  EXPECT_TRUE(sawHidden);
  // The stop may land while the node is hidden, so stopping has to restore visibility.
  n->stopAction(blink);
  EXPECT_TRUE(n->isVisible());
}

TEST(Actions, RemovalWithCleanupStopsActions) {
  SceneHarness h;
  Node* n = onScene(h);
  int calls = 0;
  n->runAction(Sequence::create(DelayTime::create(0.2f), CallFunc::create([&] { ++calls; }), nullptr));
  // Keeps the node alive once its parent lets go, so its action count can still be read; the
  // release below balances it.
  n->retain();
  n->removeFromParent();
  EXPECT_EQ(n->getNumberOfRunningActions(), 0);
  h.advance(0.5f);
  EXPECT_EQ(calls, 0);
  n->release();
}

TEST(Actions, CallbackMayRemoveItsOwnNode) {
  SceneHarness h;
  Node* n = onScene(h);
  n->runAction(Sequence::create(DelayTime::create(0.1f), CallFunc::create([n] { n->removeFromParent(); }),
                                MoveTo::create(1.0f, Vec2(5, 5)), nullptr));
  h.advance(0.5f);
  EXPECT_EQ(h.scene()->getChildrenCount(), 0);
}

TEST(Actions, RunningSceneCanRunActions) {
  SceneHarness h;
  h.run(Scene::create());
  int calls = 0;
  h.scene()->runAction(Sequence::create(DelayTime::create(0.5f), CallFunc::create([&] { ++calls; }),
                                        CallFunc::create([&] { ++calls; }), nullptr));
  h.advance(0.7f);
  EXPECT_EQ(calls, 2);
}
