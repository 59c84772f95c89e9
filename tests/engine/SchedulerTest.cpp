/*
 * Steps frames by hand to check when objects die, in what order scenes change over, and on which
 * frames timers run. Probe nodes and scenes append tagged events to a log that the test owns, and
 * the tests compare that log or count callback runs. Destructors write to the log too, so it must
 * be declared before the harness and die after it. Timed jobs use their first frame to start the
 * clock, which is why many expected counts are one lower than the number of steps.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "cocos2d.h"
#include "support/SceneHarness.h"

using namespace cocos2d;
using testsupport::SceneHarness;

namespace {

// A node that records its life cycle into a shared log.
class Probe : public Node {
 public:
  // The new probe's one reference belongs to the autorelease pool, so the caller must add it to a
  // parent or retain it before the pool drains.
  static Probe* create(const std::string& tag, std::vector<std::string>* log) {
    auto* p = new Probe(tag, log);
    p->autorelease();
    return p;
  }
  ~Probe() override { log_->push_back(tag_ + ":dtor"); }
  // The base call comes first and enters the children, so their entries land in the log before
  // this node's own.
  void onEnter() override {
    Node::onEnter();
    log_->push_back(tag_ + ":enter");
  }
  void onEnterTransitionDidFinish() override {
    Node::onEnterTransitionDidFinish();
    log_->push_back(tag_ + ":entered");
  }
  void onExit() override {
    Node::onExit();
    log_->push_back(tag_ + ":exit");
  }
  void cleanup() override {
    Node::cleanup();
    log_->push_back(tag_ + ":cleanup");
  }
  // Runs just for probes that asked for it with scheduleUpdate().
  void update(float dt) override { log_->push_back(tag_ + ":update"); }

 private:
  Probe(std::string tag, std::vector<std::string>* log) : tag_(std::move(tag)), log_(log) {}
  std::string tag_;
  std::vector<std::string>* log_;
};

// Logs enter, exit and destruction but not cleanup, so a scene's cleanup leaves no entry in the
// expected orders below.
class ProbeScene : public Scene {
 public:
  static ProbeScene* create(const std::string& tag, std::vector<std::string>* log) {
    auto* s = new ProbeScene(tag, log);
    s->init();
    s->autorelease();
    return s;
  }
  ~ProbeScene() override { log_->push_back(tag_ + ":dtor"); }
  void onEnter() override {
    Scene::onEnter();
    log_->push_back(tag_ + ":enter");
  }
  void onExit() override {
    Scene::onExit();
    log_->push_back(tag_ + ":exit");
  }

 private:
  ProbeScene(std::string tag, std::vector<std::string>* log) : tag_(std::move(tag)), log_(log) {}
  std::string tag_;
  std::vector<std::string>* log_;
};

}  // namespace

TEST(Autorelease, UnownedObjectsDieAtTheEndOfTheFrame) {
  std::vector<std::string> log;  // outlives the harness, which ends the scene
  SceneHarness h;
  // Nobody retains this one, so the pool drain during h.run() destroys it.
  Probe::create("loose", &log);
  Node* kept = Probe::create("kept", &log);
  kept->retain();
  h.run(Scene::create());
  Node* child = Probe::create("child", &log);
  // The scene is already running, so the child enters within this call and needs no further frame.
  h.scene()->addChild(child);
  EXPECT_EQ(log, (std::vector<std::string>{"loose:dtor", "child:enter", "child:entered"}));
  // Drains the pool's reference to the child: 2 after addChild, 1 after this step.
  h.step();
  EXPECT_EQ(kept->getReferenceCount(), 1u);
  EXPECT_EQ(child->getReferenceCount(), 1u);  // the parent's
  kept->release();
  EXPECT_EQ(log.back(), "kept:dtor");
}

TEST(Autorelease, RetainAroundACallbackKeepsTheSenderAlive) {
  std::vector<std::string> log;  // outlives the harness, which ends the scene
  SceneHarness h;
  h.run(Scene::create());
  Node* row = Probe::create("row", &log);
  h.scene()->addChild(row);
  h.step();
  // The parent holds 1, this makes 2, the removal takes it back to 1 and the release below to 0.
  // Without it the removal would destroy the row while its callback still uses it.
  row->retain();
  row->removeFromParent();  // the callback removes its own sender
  EXPECT_EQ(row->getReferenceCount(), 1u);
  EXPECT_NE(log.back(), "row:dtor");
  row->release();
  EXPECT_EQ(log.back(), "row:dtor");
}

TEST(SceneReplacement, TakesEffectAtTheNextFrameInEngineOrder) {
  std::vector<std::string> log;  // outlives the harness, which ends the scene
  SceneHarness h;
  auto* a = ProbeScene::create("A", &log);
  a->addChild(Probe::create("a1", &log));
  h.director()->runWithScene(a);
  EXPECT_EQ(h.scene(), nullptr);  // until the first frame
  h.step();
  EXPECT_EQ(h.scene(), a);
  // Drops the entries from A's own start, so that the log shows the replacement alone.
  log.clear();

  auto* b = ProbeScene::create("B", &log);
  h.director()->replaceScene(b);
  EXPECT_EQ(h.scene(), a);
  EXPECT_TRUE(log.empty());
  // The old scene goes completely before the new one enters. A's destructor body logs before its
  // Node base lets go of the children, hence A:dtor ahead of a1:dtor.
  h.step();
  EXPECT_EQ(h.scene(), b);
  // Children enter inside the base onEnter, before the scene's own code.
  EXPECT_EQ(log, (std::vector<std::string>{"a1:exit", "A:exit", "a1:cleanup", "A:dtor", "a1:dtor", "B:enter"}));
}

TEST(SceneReplacement, PendingSceneReplacedBeforeItRunsIsReleased) {
  std::vector<std::string> log;  // outlives the harness, which ends the scene
  SceneHarness h;
  h.director()->runWithScene(ProbeScene::create("A", &log));
  // No frame has run yet, so A is still pending when B takes its place.
  h.director()->replaceScene(ProbeScene::create("B", &log));
  h.step();
  // A never entered; the frame's pool drain (after B entered) frees it.
  EXPECT_EQ(log, (std::vector<std::string>{"B:enter", "A:dtor"}));
}

// Frames of 0.1 s; which frames (1-based) run the job.
struct TimerCase {
  const char* name;
  float interval;
  // Counts the runs after the first one, so 0 means a single run.
  unsigned int repeat;
  // Takes the place of the first interval. With delay 0.3 and interval 0.2 the clock starts on
  // frame 1, and the job runs on frames 4 and 6.
  float delay;
  std::vector<int> frames;
  // googletest finds this by argument type and prints the name instead of the raw bytes.
  friend void PrintTo(const TimerCase& c, std::ostream* os) { *os << c.name; }
};

class TimerTable : public ::testing::TestWithParam<TimerCase> {};

TEST_P(TimerTable, RunsOnTheExpectedFrames) {
  const TimerCase& c = GetParam();
  SceneHarness h;
  h.run(Scene::create());
  Node* node = Node::create();
  h.scene()->addChild(node);
  std::vector<int> ran;
  // Declared outside the loop because the job reads it by reference to note the frame it runs on.
  int frame = 0;
  node->schedule([&](float) { ran.push_back(frame); }, c.interval, c.repeat, c.delay, "job");
  for (frame = 1; frame <= 12; ++frame) h.step(0.1f);
  EXPECT_EQ(ran, c.frames) << c.name;
}

// Test names may hold just letters, digits and underscores, so the cases are named by index and
// their readable names appear in failure messages.
INSTANTIATE_TEST_SUITE_P(
    Scheduler, TimerTable,
    ::testing::Values(
        // The frame that schedules a job only starts its clock.
        TimerCase{"every frame", 0.0f, CC_REPEAT_FOREVER, 0.0f, {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
        TimerCase{"every 0.3 s", 0.3f, CC_REPEAT_FOREVER, 0.0f, {4, 7, 10}},
        TimerCase{"one shot after 0.5 s", 0.0f, 0, 0.5f, {6}},
        TimerCase{"repeat 2 means 3 runs", 0.2f, 2, 0.0f, {3, 5, 7}},
        TimerCase{"delay then interval", 0.2f, 1, 0.3f, {4, 6}}),
    [](const ::testing::TestParamInfo<TimerCase>& info) { return "case" + std::to_string(info.index); });

TEST(Scheduler, OneJobPerKeyAndTarget) {
  SceneHarness h;
  h.run(Scene::create());
  Node* node = Node::create();
  h.scene()->addChild(node);
  int runs = 0;
  node->schedule([&](float) { ++runs; }, 0.0f, "falseMove");
  // Same key and target, so this leaves one job, not two.
  node->schedule([&](float) { ++runs; }, 0.0f, "falseMove");
  EXPECT_TRUE(node->isScheduled("falseMove"));
  h.steps(3);
  // The first of three frames starts the clock, so one job runs twice; two jobs would make 4.
  EXPECT_EQ(runs, 2);
  node->unschedule("falseMove");
  EXPECT_FALSE(node->isScheduled("falseMove"));
  h.steps(2);
  EXPECT_EQ(runs, 2);
}

TEST(Scheduler, JobsOfANodeRemovedWithCleanupNeverRun) {
  SceneHarness h;
  h.run(Scene::create());
  Node* dialog = Node::create();
  h.scene()->addChild(dialog);
  bool ran = false;
  dialog->scheduleOnce([&](float) { ran = true; }, 0.2f, "close");
  h.step();
  // Removal with cleanup drops the node's jobs. The second advanced below is far beyond the 0.2 s
  // the job was waiting for.
  dialog->removeFromParent();
  h.advance(1.0f);
  EXPECT_FALSE(ran);
}

TEST(Scheduler, NodeJobsWaitWhileTheNodeIsOffTheScene) {
  SceneHarness h;
  h.run(Scene::create());
  Node* node = Node::create();
  // Without a parent the node would be freed by the first pool drain.
  node->retain();
  int runs = 0;
  node->schedule([&](float) { ++runs; }, "tick");
  h.steps(3);
  // The job is registered, but stays paused until the node enters a running scene.
  EXPECT_EQ(runs, 0);
  h.scene()->addChild(node);
  h.steps(3);
  EXPECT_EQ(runs, 2);
  // Passing false keeps the job registered; leaving the scene merely pauses it.
  node->removeFromParentAndCleanup(false);
  h.steps(3);
  EXPECT_EQ(runs, 2);
  node->release();
}

TEST(Scheduler, NothingTicksWhileTheDirectorIsPaused) {
  std::vector<std::string> log;
  SceneHarness h;
  h.run(Scene::create());
  Node* probe = Probe::create("p", &log);
  h.scene()->addChild(probe);
  probe->scheduleUpdate();
  int global = 0;
  // Just its address matters, as the identity the job is registered under.
  int target = 0;
  h.director()->getScheduler()->schedule([&](float) { ++global; }, &target, 0.1f, false, "updateData");
  h.director()->pause();
  log.clear();
  h.advance(2.0f);
  EXPECT_EQ(global, 0);
  EXPECT_TRUE(log.empty());
  h.director()->resume();
  // 20 frames of 0.05 s: the first starts the clock and the other 0.95 s hold nine intervals, so a
  // minimum of 8 leaves room for rounding.
  h.advance(1.0f, 0.05f);
  EXPECT_GE(global, 8);
  EXPECT_FALSE(log.empty());
  // The callback refers to locals of this test, so it must be gone before they are.
  h.director()->getScheduler()->unschedule("updateData", &target);
}

TEST(Scheduler, GlobalJobReportsTimeSinceItLastRan) {
  SceneHarness h;
  int target = 0;
  std::vector<float> dts;
  h.director()->getScheduler()->schedule([&](float dt) { dts.push_back(dt); }, &target, 0.1f, false, "job");
  // One frame starts the clock and twelve of 0.025 s make 0.3 s, so three runs. Each reports the
  // 0.1 s gathered since the last run, not the 0.025 s of its frame.
  h.steps(13, 0.025f);
  ASSERT_EQ(dts.size(), 3u);
  for (float dt : dts) EXPECT_NEAR(dt, 0.1f, 1e-4);
  h.director()->getScheduler()->unschedule("job", &target);
}

TEST(Scheduler, FunctionsPostedFromAnotherThreadRunOnTheFrameThread) {
  SceneHarness h;
  // A default id matches no running thread, so the check also fails if the function never ran.
  std::thread::id ranOn;
  std::thread poster([&] {
    h.director()->getScheduler()->performFunctionInCocosThread([&] { ranOn = std::this_thread::get_id(); });
  });
  // Joining first puts the function in the queue before the frame starts and rules out a race on
  // ranOn.
  poster.join();
  h.step();
  EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST(Scheduler, SelectorJobsAndUpdateOrderByPriority) {
  std::vector<std::string> log;
  SceneHarness h;
  h.run(Scene::create());
  struct Ticker : Node {
    std::vector<std::string>* log = nullptr;
    std::string name;
    void update(float) override { log->push_back(name); }
    void tick(float) { log->push_back(name + ":tick"); }
  };
  auto* late = new Ticker();
  late->log = &log;
  late->name = "late";
  late->autorelease();
  auto* early = new Ticker();
  early->log = &log;
  early->name = "early";
  early->autorelease();
  h.scene()->addChild(late);
  h.scene()->addChild(early);
  // Lower numbers update first. The late node was added first, so the order in the log comes from
  // the priorities.
  late->scheduleUpdateWithPriority(5);
  early->scheduleUpdateWithPriority(-5);
  early->schedule(CC_SCHEDULE_SELECTOR(Ticker::tick), 0.0f);
  EXPECT_TRUE(early->isScheduled(CC_SCHEDULE_SELECTOR(Ticker::tick)));
  h.step();
  h.step();
  // Updates run from the first frame, while the selector job spends that frame starting its clock.
  // In the second frame it comes after both updates, although its node has the lowest priority.
  EXPECT_EQ(log, (std::vector<std::string>{"early", "late", "early", "late", "early:tick"}));
}
