/*
 * Drives the event bus the way a UI thread would: frames are posted, nothing is delivered until a
 * tick, and then receivers get them in posting order. Receivers write what they see into one
 * shared log, which the tests compare with the expected sequence. The bus is a singleton shared by
 * the tests, so the fixture resets it before each one. Further cases change the receiver list
 * during delivery, overfill the pending list by count and by bytes, and let the engine's scheduler
 * do the tick.
 */
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/MainLoopWake.h"
#include "cocos2d.h"
#include "core/bus/EventCustonListenerManager.h"

using abm::EventCustonListenerManager;

namespace {

// Records what it sees as "<name>:<cmd>" and runs an optional action.
class Receiver : public abm::EventCustomDelegate {
 public:
  // The log is borrowed, not owned, so it must outlive the receiver. The fixture's member does,
  // since receivers are locals of the test body.
  Receiver(std::string name, std::vector<std::string>* log) : name_(std::move(name)), log_(log) {}
  // Receivers live on the test's stack while the bus outlives them, so each one unregisters before
  // its memory goes.
  ~Receiver() override { EventCustonListenerManager::getInstance()->removeListener(this); }
  void onEvent(EventCustonServerFrame* frame) override {
    log_->push_back(name_ + ":" + std::to_string(frame->getCmd()));
    // Runs after the log entry is written, so a receiver that removes itself in its action still
    // shows the frame that triggered it.
    if (action) action(frame);
  }
  std::function<void(EventCustonServerFrame*)> action;

 private:
  std::string name_;
  std::vector<std::string>* log_;
};

class EventBus : public ::testing::Test {
 protected:
  void SetUp() override { bus->resetForTest(); }
  // The arguments are mode, sequence, sender, target, command, type and body; most tests vary only
  // the command.
  void post(uint8_t cmd, const std::string& body = "{}") { bus->postFrame(0xFD, 1, -1, 5, cmd, 1, body); }
  void tick() { bus->updateData(0.1f); }

  EventCustonListenerManager* bus = EventCustonListenerManager::getInstance();
  std::vector<std::string> log;
};

}  // namespace

TEST_F(EventBus, DeliversFramesInOrderToEveryReceiverOnce) {
  Receiver a("a", &log), b("b", &log);
  bus->addListener(&a);
  bus->addListener(&b);
  bus->addListener(&a);  // already there: still once
  post(1);
  post(2);
  post(3);
  EXPECT_TRUE(log.empty());  // nothing until the UI tick
  tick();
  EXPECT_EQ(log, (std::vector<std::string>{"a:1", "b:1", "a:2", "b:2", "a:3", "b:3"}));
  bus->removeListener(&a);
  post(4);
  tick();
  EXPECT_EQ(log.back(), "b:4");
  // Three frames to two receivers make six entries, and frame 4 reaches b alone, which makes
  // seven.
  EXPECT_EQ(log.size(), 7u);
}

TEST_F(EventBus, FrameFieldsArriveUnchanged) {
  Receiver a("a", &log);
  EventCustonServerFrame seen;
  a.action = [&](EventCustonServerFrame* f) { seen = *f; };
  bus->addListener(&a);
  // The explicit length keeps all three bytes; without it the string would end at the leading zero
  // byte and the body check would prove nothing.
  std::string binary("\x00\x01\xff", 3);
  bus->postFrame(0xFE, 77, 12, -1, 84, 0, binary);
  tick();
  EXPECT_EQ(seen.getMode(), 0xFE);
  EXPECT_EQ(seen.getSeq(), 77);
  EXPECT_EQ(seen.getSender(), 12);
  EXPECT_EQ(seen.getTarget(), -1);
  EXPECT_EQ(seen.getCmd(), 84);
  EXPECT_EQ(seen.getType(), 0);
  EXPECT_EQ(seen.getBody(), binary);
}

TEST_F(EventBus, ReceiversLeavingAndJoiningDuringDelivery) {
  Receiver a("a", &log), b("b", &log), c("c", &log), late("late", &log);
  // a removes itself on frame 1 and b on frame 2; c adds "late" on frame 1.
  a.action = [&](EventCustonServerFrame* f) {
    if (f->getCmd() == 1) bus->removeListener(&a);
    if (f->getCmd() == 2) bus->removeListener(&b);
  };
  c.action = [&](EventCustonServerFrame* f) {
    if (f->getCmd() == 1) bus->addListener(&late);
  };
  bus->addListener(&a);
  bus->addListener(&b);
  bus->addListener(&c);
  post(1);
  post(2);
  tick();
  // a is gone after its first frame, so it cannot remove b; late starts with frame 2.
  EXPECT_EQ(log, (std::vector<std::string>{"a:1", "b:1", "c:1", "b:2", "c:2", "late:2"}));
}

TEST_F(EventBus, ReceiverRemovingAnotherBeforeItsTurn) {
  Receiver a("a", &log), b("b", &log);
  // Receivers are called in the order they were added, so a runs first and b is removed while the
  // same frame is still being handed out.
  a.action = [&](EventCustonServerFrame*) { bus->removeListener(&b); };
  bus->addListener(&a);
  bus->addListener(&b);
  post(1);
  tick();
  EXPECT_EQ(log, (std::vector<std::string>{"a:1"}));
}

TEST_F(EventBus, PostDuringDeliveryLandsInTheNextRun) {
  Receiver a("a", &log);
  a.action = [&](EventCustonServerFrame* f) {
    // The post comes from a second thread and is joined inside the callback. If the bus called
    // receivers while holding a lock that posting needs, the join would never return.
    if (f->getCmd() == 1) std::thread([&] { post(9); }).join();
  };
  bus->addListener(&a);
  post(1);
  tick();
  EXPECT_EQ(log, (std::vector<std::string>{"a:1"}));
  tick();
  EXPECT_EQ(log, (std::vector<std::string>{"a:1", "a:9"}));
  // A third tick with nothing posted shows that frame 9 was consumed and is not delivered again.
  tick();
  EXPECT_EQ(log.size(), 2u);
}

TEST_F(EventBus, FramesWithoutReceiversAreGone) {
  post(1);
  // With nobody registered this tick still uses up the frame, so a receiver that joins later does
  // not see it.
  tick();
  Receiver a("a", &log);
  bus->addListener(&a);
  tick();
  EXPECT_TRUE(log.empty());
}

TEST_F(EventBus, PreDispatchHookRunsBeforeReceivers) {
  Receiver a("a", &log);
  bus->addListener(&a);
  // Only the address matters here: it identifies the hook, and the same address removes it again.
  int owner = 0;
  bus->addPreDispatchHook(&owner, [&](EventCustonServerFrame* f) { log.push_back("hook:" + std::to_string(f->getCmd())); });
  post(3);
  tick();
  bus->removePreDispatchHook(&owner);
  post(4);
  tick();
  EXPECT_EQ(log, (std::vector<std::string>{"hook:3", "a:3", "a:4"}));
}

// A stalled UI thread: the list stays bounded, media goes first and every
// control frame survives in order.
TEST_F(EventBus, BoundDropsOldestMediaBeforeControlFrames) {
  const size_t cap = EventCustonListenerManager::kMaxPendingFrames;
  post(64);
  for (size_t i = 0; i < cap; ++i) post(84, "m");
  post(65);
  // In total cap + 7 frames are posted, two of them control frames (64 and 65). Seven media frames
  // must go, which leaves cap - 2 media frames plus the 2 control frames, exactly cap.
  for (size_t i = 0; i < 5; ++i) post(84, "m");
  int control = 0;
  size_t media = 0;
  std::vector<int> order;
  Receiver a("a", &log);
  a.action = [&](EventCustonServerFrame* f) {
    if (f->getCmd() == 84) {
      ++media;
    } else {
      ++control;
      order.push_back(f->getCmd());
    }
  };
  bus->addListener(&a);
  tick();
  EXPECT_EQ(control, 2);
  EXPECT_EQ(order, (std::vector<int>{64, 65}));
  EXPECT_EQ(media + control, cap);
  EXPECT_EQ(bus->stats().droppedMedia, 7u);
  EXPECT_EQ(bus->stats().droppedControl, 0u);
  // The high-water mark may be one above the cap, which leaves room for the frame being added.
  EXPECT_LE(bus->stats().pendingHighWater, cap + 1);
}

TEST_F(EventBus, BoundByBytesDropsControlFramesOnlyWithoutMedia) {
  std::string chunk(4u * 1024 * 1024, 'x');
  // Two chunks more than the byte limit holds. Commands count up from 0, so dropping the two
  // oldest (0 and 1) makes command 2 the first one delivered.
  size_t n = EventCustonListenerManager::kMaxPendingBytes / chunk.size() + 2;
  for (size_t i = 0; i < n; ++i) post(static_cast<uint8_t>(i), chunk);
  size_t delivered = 0;
  Receiver a("a", &log);
  a.action = [&](EventCustonServerFrame* f) { ++delivered; };
  bus->addListener(&a);
  tick();
  EXPECT_EQ(delivered, n - 2);
  EXPECT_EQ(log.front(), "a:2");  // the oldest went first
  EXPECT_EQ(bus->stats().droppedControl, 2u);
}

TEST_F(EventBus, APostWakesTheMainLoopAndTheNextFrameDeliversIt) {
  Receiver a("a", &log);
  bus->addListener(&a);
  // Scene tests before this one in the same process reset the Director,
  // which drops the job the bus scheduled when it was made.
  bus->scheduleDelivery();
  cocos2d::Scheduler* scheduler = cocos2d::Director::getInstance()->getScheduler();
  EXPECT_TRUE(scheduler->isScheduled("EventCustonListenerManager::updateData", bus));
  scheduler->update(0.0f);  // the engine's first frame only starts a job's clock
  // Read after the scheduler's first update, so that a rise in the count can be put down to the
  // post below.
  const uint64_t wakes = cocos2d::MainLoopWake::instance().notifications();
  post(5);
  EXPECT_GT(cocos2d::MainLoopWake::instance().notifications(), wakes);
  scheduler->update(0.016f);
  EXPECT_EQ(log, (std::vector<std::string>{"a:5"}));
}
