/*
 * Steps the relay's signalling by hand: each tick passes in elapsed time and whether the data
 * channel is ready, and returns the action its caller has to carry out. Headers, replies and
 * pushes are fed in between ticks, and the phase shows what they changed. An attempt opens with
 * begin(), sends its start from a tick, and streams once a header is taken; refusal or silence
 * leads to a backoff instead. A separate table checks how the route is chosen.
 */
#include "player/live/RelaySignalling.h"

#include <gtest/gtest.h>

#include "player/live/LiveRouteChoice.h"

namespace {

using Action = RelaySignalling::Action;
using Phase = RelaySignalling::Phase;

// Seconds per tick: 30 ticks make 3 s and 300 make 30 s.
constexpr float kTick = 0.1f;

TEST(LiveRouteChoice, TypeAndLanReachabilityPickTheRoad) {
  struct Case {
    int type;
    bool lan;
    LiveRoute expected;
  };
  // Type 0 ignores the LAN flag. Types 1 and 2 both fall back to the relay without LAN, but with
  // it type 1 takes the LAN route and type 2 RTSP.
  const Case cases[] = {
      {0, false, LiveRoute::kRtsp}, {0, true, LiveRoute::kRtsp},  {1, true, LiveRoute::kLan},
      {1, false, LiveRoute::kRelay}, {2, true, LiveRoute::kRtsp}, {2, false, LiveRoute::kRelay},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " lan " << c.lan);
    EXPECT_EQ(chooseLiveRoute(c.type, c.lan), c.expected);
  }
}

// A relay that is started and then answered, as the screen drives it.
struct Started {
  RelaySignalling relay;
  Started() {
    relay.begin();
    // EXPECT and not ASSERT, because a fatal assertion returns from its function and cannot be
    // used in a constructor.
    EXPECT_EQ(relay.tick(kTick, true), Action::kSendStart);
  }
};

TEST(RelaySignalling, TheStartWaitsForTheDataChannelAndAnswersAreTakenOnlyForIt) {
  RelaySignalling relay;
  relay.begin();
  // The channel logs in after 3 s: the start goes out at the next tick.
  for (int i = 0; i < 30; ++i) ASSERT_EQ(relay.tick(kTick, false), Action::kNone);
  EXPECT_EQ(relay.tick(kTick, true), Action::kSendStart);
  EXPECT_EQ(relay.phase(), Phase::kStarted);
  EXPECT_TRUE(relay.onHeader());
  EXPECT_FALSE(relay.onHeader());
}

TEST(RelaySignalling, RepliesDecideOnlyForThisAttemptsStart) {
  struct Case {
    const char* name;
    // Command 1 answers a start, 2 a keep-alive and 3 a stop; status 0 is a failure, and the code
    // then tells an absent camera (144) from the rest.
    int command, status, code;
    Action action;
    Phase phase;
  };
  const Case cases[] = {
      {"success", 1, 1, 0, Action::kNone, Phase::kStarted},
      {"camera absent", 1, 0, 144, Action::kCameraAbsent, Phase::kGaveUp},
      {"other failure backs off", 1, 0, 5, Action::kNone, Phase::kBackoff},
      {"failed stop reply", 3, 0, 5, Action::kNone, Phase::kStarted},
      {"failed keep-alive reply", 2, 0, 5, Action::kNone, Phase::kStarted},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row needs a fresh relay, since a failed start leaves kStarted for good or for a
    // backoff.
    Started s;
    EXPECT_EQ(s.relay.onReply(c.command, c.status, c.code), c.action);
    EXPECT_EQ(s.relay.phase(), c.phase);
  }
  // A late failure of an earlier attempt after the stream runs, or when no
  // start is out at all, changes nothing.
  Started s;
  s.relay.onHeader();
  EXPECT_EQ(s.relay.onReply(1, 0, 5), Action::kNone);
  EXPECT_EQ(s.relay.phase(), Phase::kStreaming);
  RelaySignalling idle;
  EXPECT_EQ(idle.onReply(1, 0, 144), Action::kNone);
}

TEST(RelaySignalling, FailingStartsBackOffAndGiveUpInsteadOfStorming) {
  RelaySignalling relay;
  relay.begin();
  int starts = 0;
  bool gaveUp = false;
  // 30 s of a server that refuses every start at once.
  for (int i = 0; i < 300 && !gaveUp; ++i) {
    Action a = relay.tick(kTick, true);
    if (a == Action::kSendStart) {
      ++starts;
      // The reply's action replaces the tick's, so giving up is noticed whichever call reports it.
      a = relay.onReply(1, 0, 5);
    }
    if (a == Action::kRestart) {
      // The count of attempts has to outlive stop() and begin(); if either cleared it, the loop
      // would use up its 300 ticks without a kGiveUp.
      EXPECT_TRUE(relay.stop());
      relay.begin();
    }
    gaveUp = a == Action::kGiveUp;
  }
  EXPECT_TRUE(gaveUp);
  EXPECT_EQ(starts, RelaySignalling::kMaxAttempts);
  EXPECT_FLOAT_EQ(RelaySignalling::backoffAfter(1), 1.f);
  EXPECT_FLOAT_EQ(RelaySignalling::backoffAfter(3), 4.f);
  EXPECT_FLOAT_EQ(RelaySignalling::backoffAfter(9), RelaySignalling::kMaxBackoffSeconds);
}

TEST(RelaySignalling, SilenceAfterTheStartAndANeverReadyChannelBothEndTheAttempt) {
  Started s;
  int ticks = 0;
  // The cap of 1000 ticks, 100 s, turns a missing deadline into a failure instead of an endless
  // loop.
  while (s.relay.phase() == Phase::kStarted && ticks < 1000) {
    s.relay.tick(kTick, true);
    ++ticks;
  }
  EXPECT_EQ(s.relay.phase(), Phase::kBackoff);
  EXPECT_NEAR(ticks * kTick, RelaySignalling::kHeaderDeadlineSeconds, 2 * kTick);

  RelaySignalling never;
  never.begin();
  ticks = 0;
  while (never.phase() == Phase::kPending && ticks < 1000) {
    never.tick(kTick, false);
    ++ticks;
  }
  EXPECT_EQ(never.phase(), Phase::kBackoff);
  EXPECT_NEAR(ticks * kTick, RelaySignalling::kLoginWatchdogSeconds, 2 * kTick);
  // No start went out, so there is nothing to stop.
  EXPECT_FALSE(never.stop());
}

TEST(RelaySignalling, KeepAliveEveryTwoSecondsOnlyWhileStreaming) {
  Started s;
  int keepAlives = 0;
  for (int i = 0; i < 50; ++i) keepAlives += s.relay.tick(kTick, true) == Action::kSendKeepAlive;
  EXPECT_EQ(keepAlives, 0);
  s.relay.onHeader();
  for (int i = 0; i < 100; ++i) keepAlives += s.relay.tick(kTick, true) == Action::kSendKeepAlive;
  // 100 ticks are 10 s, room for five keep-alives; summing 0.1f is inexact, so the fifth may fall
  // just past the end.
  EXPECT_GE(keepAlives, 4);
  EXPECT_LE(keepAlives, 5);
}

TEST(RelaySignalling, PushesRestartOnlyAnAttemptThatIsOut) {
  RelaySignalling pending;
  pending.begin();
  EXPECT_EQ(pending.onPush(1), Action::kNone);
  Started s;
  EXPECT_EQ(s.relay.onPush(0), Action::kNone);
  EXPECT_EQ(s.relay.onPush(1), Action::kRestart);
  // The restart push leaves the start still to be stopped, and stop() reports that only once.
  EXPECT_TRUE(s.relay.stop());
  EXPECT_FALSE(s.relay.stop());
}

}  // namespace
