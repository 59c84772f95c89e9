// Old recordings the service refuses one by one, while it takes their
// camera's new ones, over days of the service's clock: they keep their own
// pauses and are given up about three days after their first refusal,
// whatever becomes of the new ones, and they never hold their camera back,
// at a start, at a sign-in or at any time.
#include "devicehost/HubFtpServiceFixture.h"

namespace {

constexpr int64_t kMinute = 60 * 1000;
constexpr int64_t kHour = 60 * kMinute;
constexpr int64_t kDay = 24 * kHour;

// Camera 11 has five recordings set aside, 5 MiB against a share of 2 MiB,
// which the service refuses whenever they are offered; it takes each of
// the camera's new recordings, one every hour of its clock, for six days,
// with a restart and a sign-in on the way. Every new upload is
// answered 226 and taken; the old ones cost their camera a few refused
// announcements an hour (the pauses doubling from a minute to an hour),
// and all go together at the first refusal after three days.
TEST_F(HubFtpServiceTest, OldRecordingsRefusedOneByOneNeitherHoldTheirCameraNorStay) {
  testsupport::LogCapture log;
  constexpr int kSetAside = 5;
  constexpr int64_t kMiB = 1024 * 1024;
  const int64_t firstRefusal = nowMs();
  ASSERT_TRUE(setAsideOf(11, kMiB, kSetAside));
  spoolShare = 2 * kMiB;
  refusedOldOf = 11;
  make();
  int port = serve();
  ASSERT_GT(port, 0);
  const std::string file = clip();
  const std::string aside = service->unsentFolder(kAccount) + "/aside";
  // One step, then another once the drain it may have started is done, so
  // that every try due at this moment is made and said.
  const auto settle = [&] {
    service->step();
    ASSERT_TRUE(eventually([&] { return !service->sendingKept(); }));
    service->step();
  };
  int64_t goneAt = 0;
  int taken = 0;
  for (int64_t at = 0; at <= 6 * kDay; at += kHour) {
    SCOPED_TRACE("hour " + std::to_string(at / kHour));
    if (at == 30 * kHour) {
      service.reset();
      make();
      port = serve();
      ASSERT_GT(port, 0);
    }
    if (at == 50 * kHour) {
      account = 0;
      settle();
      account = kAccount;
    }
    ASSERT_EQ(curlReply(port, "42-11", file), 226);
    ++taken;
    ASSERT_TRUE(stepUntil([&] { return std::count(uploadedCameras.begin(), uploadedCameras.end(), 11) == taken; }));
    // The hour goes by in five-minute steps: the drain's tries of the old
    // ones come as they fall due.
    for (int step = 0; step < 12; ++step) {
      clockAheadMs += 5 * kMinute;
      settle();
      if (goneAt == 0 && named(aside, "").empty()) goneAt = nowMs();
    }
  }
  std::lock_guard<std::mutex> lock(mutex);
  EXPECT_EQ(log.matching({"upload spool:", "given up and deleted"}).size(), static_cast<size_t>(kSetAside));
  ASSERT_GT(goneAt, 0) << "the old recordings were never given up";
  EXPECT_GE(goneAt - firstRefusal, 3 * kDay);
  EXPECT_LE(goneAt - firstRefusal, 3 * kDay + 2 * kHour);
  // Refused announcements of the old ones, by hour of the service's clock:
  // the first hour's doubling pauses (1, 2, 4, 8, 16 and 32 minutes), then
  // one an hour, or two where a try lands at each end of an hour.
  std::map<int64_t, int> perHour;
  for (const Offer& o : offered) {
    if (o.old) ++perHour[(o.atMs - firstRefusal) / kHour];
  }
  for (const auto& [hour, refusals] : perHour) {
    EXPECT_LE(refusals, hour == 0 ? 7 : 2) << "refused announcements in hour " << hour;
  }
  EXPECT_EQ(std::count(uploadedCameras.begin(), uploadedCameras.end(), 11), taken);
  EXPECT_TRUE(log.matching({"ftp:", "refused (452)"}).empty());
}

}  // namespace
