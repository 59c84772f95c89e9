/*
 * Checks ranged downloads from the inside out: the parser of range headers, then the request
 * queue, then the pool, first against dead ports and then against local RangeStore servers. A
 * request goes in through addRequest, a worker of the host's lane takes it and fetches it, and its
 * response waits until dispatchResponses runs the callback on the calling thread. Tests must
 * therefore keep dispatching while they wait. Failed transfers answer too, with status 0.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

#include "player/recorded/HttpRangeHeaders.h"
#include "player/recorded/KeepAlivePool.h"
#include "rangestore/RangeStore.h"
#include "support/Eventually.h"
#include "support/TempDir.h"

using testsupport::eventually;
using testsupport::TempDir;

namespace {

// The i / 256 term shifts each 256-byte block by one: offset 0 holds 0 and offset 256 holds 1.
// Without it the blocks would be identical, and a range read from the wrong block would still
// compare equal.
std::string pattern(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + i / 256) & 0xFF);
  return s;
}

// One HTTPS store holding "clip.bin" and a pool trusting its authority.
class KeepAliveRangeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testsupport::writeFile(files_.file("clip.bin"), file_));
    ASSERT_TRUE(store_.running());
    KeepAliveOptions options;
    options.caFile = store_.caFile();
    // A stalled transfer is given up after about two seconds, well inside the 20 seconds fetch
    // waits.
    options.lowSpeedTimeS = 2;
    pool_.setOptions(options);
  }

  // Queues one range and waits for its callback, delivered on this thread.
  KeepAliveResponse fetch(int64_t first, int64_t last, KeepAlivePool* pool = nullptr) {
    KeepAlivePool& p = pool ? *pool : pool_;
    KeepAliveResponse got;
    bool done = false;
    KeepAlivePool::Request r;
    r.url = "/clip.bin";
    // The tag gives the end as exclusive while lastByte is inclusive: bytes 0 to 99 are tagged
    // 0-100. The pool refuses a request whose tag is empty.
    r.tag = std::to_string(first) + "-" + std::to_string(last + 1);
    r.firstByte = first;
    r.lastByte = last;
    r.callback = [&](const KeepAliveResponse& response) {
      got = response;
      done = true;
    };
    EXPECT_NE(p.addRequest(store_.host(), std::move(r)), 0u);
    // The callback runs inside dispatchResponses, so got and done need no lock, and without this
    // call done would never turn true.
    EXPECT_TRUE(eventually([&] {
      p.dispatchResponses();
      return done;
    }, 20000));
    return got;
  }

  // The order matters: store_ is built from the paths of both folders, so they must be declared
  // before it. Destruction runs the other way, so the pool goes before the store it talks to, and
  // the store before its folders.
  TempDir files_;
  TempDir certs_;
  std::string file_ = pattern(300000);
  RangeStore store_{files_.path(), certs_.path()};
  KeepAlivePool pool_;
};

}  // namespace

TEST(HttpRangeHeaders, ReadsTheLastBlocksContentRange) {
  // The header name matches in any case, and of several reply blocks the last one counts, so 7-8/9
  // wins over 1-2/3. A total of * is read as -1. The last byte must lie below the total: 99 of 100
  // passes, 100 of 100 does not. A refused range leaves all three numbers at -1, never half filled
  // in.
  struct Case {
    const char* header;
    bool hasRange;
    int64_t first, last, total;
  } cases[] = {
      {"HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 10-19/100\r\n\r\n", true, 10, 19, 100},
      {"HTTP/1.1 206 x\r\ncontent-range:bytes 0-0/1\r\n\r\n", true, 0, 0, 1},
      {"HTTP/1.1 206 x\r\nCONTENT-RANGE: bytes 5-9/*\r\n\r\n", true, 5, 9, -1},
      {"HTTP/1.1 100 Continue\r\nContent-Range: bytes 1-2/3\r\n\r\n"
       "HTTP/1.1 206 x\r\nContent-Range: bytes 7-8/9\r\n\r\n", true, 7, 8, 9},
      {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n", false, -1, -1, -1},
      {"HTTP/1.1 206 x\r\nContent-Range: bytes 9-3/100\r\n\r\n", false, -1, -1, -1},
      {"HTTP/1.1 206 x\r\nContent-Range: bytes 0-99/100\r\n\r\n", true, 0, 99, 100},
      {"HTTP/1.1 206 x\r\nContent-Range: bytes 0-100/100\r\n\r\n", false, -1, -1, -1},
      {"HTTP/1.1 206 x\r\nContent-Range: bytes -1-5/100\r\n\r\n", false, -1, -1, -1},
      {"HTTP/1.1 206 x\r\nContent-Range: bytes 99999999999999999999-1/2\r\n\r\n", false, -1, -1, -1},
      {"", false, -1, -1, -1},
  };
  for (const Case& c : cases) {
    HttpRangeHeaders h = HttpRangeHeaders::parse(c.header);
    EXPECT_EQ(h.hasRange, c.hasRange) << c.header;
    EXPECT_EQ(h.first, c.first) << c.header;
    EXPECT_EQ(h.last, c.last) << c.header;
    EXPECT_EQ(h.total, c.total) << c.header;
  }
  EXPECT_TRUE(HttpRangeHeaders::parse(cases[0].header).matches(10, 19));
  // The reply 10-19 does contain 11-19, but a reply that starts at another byte than the one asked
  // for is no match.
  EXPECT_FALSE(HttpRangeHeaders::parse(cases[0].header).matches(11, 19));
}

TEST(KeepAliveRequestQueue, DropsTheNewestWaitingBeyondTheCapAndIdsRise) {
  KeepAliveRequestQueue queue;
  uint64_t dropped = 0;
  std::vector<uint64_t> ids;
  // 101 pushes go in without a drop.
  for (int i = 0; i <= 100; ++i) {
    KeepAliveJob job;
    job.tag = std::to_string(i);
    ids.push_back(queue.push(job, &dropped));
    EXPECT_EQ(dropped, 0u);
  }
  for (size_t i = 1; i < ids.size(); ++i) EXPECT_EQ(ids[i], ids[i - 1] + 1);
  EXPECT_EQ(queue.waiting(), 101u);
  // The 102nd push gives up the job queued just before it, not the oldest, and takes its place, so
  // the count stays at 101. The dropped id is handed back through the pointer, and ids go on
  // rising without reusing it.
  uint64_t newest = queue.push(KeepAliveJob{}, &dropped);
  EXPECT_EQ(dropped, ids.back());
  EXPECT_EQ(newest, ids.back() + 1);
  EXPECT_EQ(queue.waiting(), 101u);
}

TEST(KeepAliveRequestQueue, NoRequestIsTakenTwiceAndLateResponsesAreDropped) {
  KeepAliveRequestQueue queue;
  uint64_t dropped = 0;
  // 100 jobs stay under the cap, so none is dropped and every one must reach a worker.
  for (int i = 0; i < 100; ++i) queue.push(KeepAliveJob{}, &dropped);
  std::atomic<bool> running{true};
  std::mutex seenLock;
  // A multiset keeps repeats. Size 100 here together with 100 distinct ids below shows that no job
  // was taken twice; a plain set would hide a repeat.
  std::multiset<uint64_t> seen;
  std::vector<std::thread> workers;
  for (int w = 0; w < 4; ++w)
    workers.emplace_back([&] {
      KeepAliveJob job;
      while (queue.waitPop(&job, running)) {
        {
          std::lock_guard<std::mutex> lock(seenLock);
          seen.insert(job.id);
        }
        KeepAliveResponse r;
        r.id = job.id;
        queue.onResponse(r);
      }
    });
  EXPECT_TRUE(eventually([&] {
    std::lock_guard<std::mutex> lock(seenLock);
    return seen.size() == 100;
  }));
  // Cleared before wakeAll, or a woken worker would still see running as true and go back to
  // waiting.
  running = false;
  queue.wakeAll();
  for (auto& t : workers) t.join();
  std::set<uint64_t> unique(seen.begin(), seen.end());
  EXPECT_EQ(unique.size(), 100u);
  // Counted only after the joins: a worker notes the id in seen before it hands in the response,
  // so 100 ids seen does not yet mean 100 responses finished.
  EXPECT_EQ(queue.takeFinished().size(), 100u);

  // A response for a request the queue forgot is dropped.
  uint64_t id = queue.push(KeepAliveJob{}, &dropped);
  queue.clear();
  KeepAliveResponse late;
  late.id = id;
  queue.onResponse(late);
  EXPECT_TRUE(queue.takeFinished().empty());
}

TEST(KeepAlivePool, PoolFollowsTheHostAndRefusesUntaggedRequests) {
  KeepAlivePool pool;
  KeepAlivePool::Request r;
  r.url = "/a";
  r.tag = "0-9";
  r.lastByte = 9;
  // An empty host is refused before any client is made, so the count below is still 0.
  EXPECT_EQ(pool.addRequest("", r), 0u);
  EXPECT_EQ(pool.clientCount(), 0u);
  // Nothing listens on port 9 of loopback: requests fail fast, never hang.
  EXPECT_NE(pool.addRequest("http://127.0.0.1:9", r), 0u);
  // Each host's lane has three clients, so a second host brings the count to six further down.
  EXPECT_EQ(pool.clientCount(), 3u);
  EXPECT_TRUE(pool.servesHost("http://127.0.0.1:9"));
  KeepAlivePool::Request untagged = r;
  untagged.tag.clear();
  EXPECT_EQ(pool.addRequest("http://127.0.0.1:9", untagged), 0u);
  KeepAlivePool::Request backwards = r;
  // The first byte, 10, now lies behind the last byte, 9.
  backwards.firstByte = 10;
  EXPECT_EQ(pool.addRequest("http://127.0.0.1:9", backwards), 0u);
  // Another host gets a lane of its own; the first host's request stays.
  pool.addRequest("http://127.0.0.1:7", r);
  EXPECT_EQ(pool.clientCount(), 6u);
  EXPECT_EQ(pool.hostCount(), 2u);
  // Beyond the limit, the host used longest ago gives its lane up.
  pool.addRequest("http://127.0.0.1:7", r);
  // Port 9 was last asked before any of the other three, so it is the one to go, while port 7
  // stays.
  pool.addRequest("http://127.0.0.1:5", r);
  pool.addRequest("http://127.0.0.1:3", r);
  EXPECT_EQ(pool.hostCount(), KeepAlivePool::kMaxHosts);
  EXPECT_FALSE(pool.servesHost("http://127.0.0.1:9"));
  EXPECT_TRUE(pool.servesHost("http://127.0.0.1:7"));
  // Asking for six clients instead of a lane's usual three creates no lane.
  pool.createClientPool("x", 6);
  EXPECT_FALSE(pool.servesHost("x"));
}

TEST_F(KeepAliveRangeTest, RangesComeOverTlsOnReusedConnections) {
  for (int i = 0; i < 12; ++i) {
    int64_t first = i * 20000;
    // lastByte is inclusive, so first + 4999 asks for 5000 bytes. The last range ends at 224999,
    // inside the 300000-byte file.
    KeepAliveResponse r = fetch(first, first + 4999);
    ASSERT_EQ(r.status, 206) << i;
    EXPECT_EQ(r.body, file_.substr(first, 5000)) << i;
  }
  // One connection per client at most, not one per range.
  EXPECT_LE(pool_.connectionsOpened(), KeepAlivePool::kClients);
  EXPECT_LE(store_.connections(), KeepAlivePool::kClients + 1);  // + our stats query
}

// A page whose clips live on two stores: ranges asked of both in turn all
// come back, none of one store's dropped for a request to the other.
TEST_F(KeepAliveRangeTest, TwoStoresAreServedSideBySide) {
  TempDir otherFiles;
  // Starting seven bytes into the pattern makes the two stores differ at the same offset, so a
  // range answered by the wrong store shows up in the comparison.
  const std::string other = pattern(100000).substr(7) + "tail";
  ASSERT_TRUE(testsupport::writeFile(otherFiles.file("clip.bin"), other));
  RangeStore plain(otherFiles.path(), "");
  ASSERT_TRUE(plain.running());
  std::vector<KeepAliveResponse> got;
  std::vector<std::string> wanted;
  for (int i = 0; i < 6; ++i) {
    const bool first = i % 2 == 0;
    const int64_t from = i * 9000;
    KeepAlivePool::Request r;
    r.url = "/clip.bin";
    r.tag = std::to_string(from);
    r.firstByte = from;
    r.lastByte = from + 4999;
    r.callback = [&got](const KeepAliveResponse& response) { got.push_back(response); };
    ASSERT_NE(pool_.addRequest(first ? store_.host() : plain.host(), std::move(r)), 0u);
    wanted.push_back((first ? file_ : other).substr(from, 5000));
  }
  EXPECT_EQ(pool_.hostCount(), 2u);
  ASSERT_TRUE(eventually([&] {
    pool_.dispatchResponses();
    return got.size() == wanted.size();
  }, 30000)) << got.size() << " of " << wanted.size() << " answered";
  // Several clients work at once and replies may finish in any order, so the bodies are compared
  // as multisets. These still catch a range that is missing or delivered twice.
  std::multiset<std::string> bodies, expected(wanted.begin(), wanted.end());
  for (const KeepAliveResponse& r : got) {
    EXPECT_EQ(r.status, 206);
    bodies.insert(r.body);
  }
  EXPECT_EQ(bodies, expected);
}

TEST_F(KeepAliveRangeTest, AnAuthorityTheClientDoesNotTrustIsRefused) {
  TempDir otherCerts, otherFiles;
  RangeStore other(otherFiles.path(), otherCerts.path());
  ASSERT_TRUE(other.running());
  // The other store is started only for its authority file. Neither the system's authorities nor
  // that one vouches for the fixture's store, which is the one fetch asks. The refusal must still
  // reach the callback, or fetch would time out.
  for (std::string ca : {std::string(), other.caFile()}) {
    KeepAlivePool pool;
    KeepAliveOptions options;
    options.caFile = ca;
    pool.setOptions(options);
    KeepAliveResponse r = fetch(0, 99, &pool);
    EXPECT_EQ(r.status, 0) << "trusting " << (ca.empty() ? "the system" : "another authority");
    EXPECT_TRUE(r.body.empty());
  }
}

TEST_F(KeepAliveRangeTest, BrokenRepliesGiveStatusZeroAndTheNextRangeStillComes) {
  for (const char* mode : {"short", "reset", "whole", "shifted", "stall"}) {
    // The fault is limited to one reply, so the second range needs no reset to succeed.
    ASSERT_TRUE(store_.setFault(mode, 1));
    KeepAliveResponse bad = fetch(1000, 1000 + 99999);
    EXPECT_EQ(bad.status, 0) << mode;
    EXPECT_LE(bad.body.size(), 100000u) << mode;  // never past the asked length
    // A range apart from the broken one: bytes left over from the bad reply on a reused connection
    // would show up in its body.
    KeepAliveResponse good = fetch(500, 1499);
    EXPECT_EQ(good.status, 206) << "after " << mode;
    EXPECT_EQ(good.body, file_.substr(500, 1000)) << "after " << mode;
  }
}

// Replies whose first header line continues a header that is not there,
// after earlier replies on the same clients (six each way spread over the
// pool's three): whatever they are taken for, every range comes whole.
TEST_F(KeepAliveRangeTest, AFoldedFirstHeaderLineAfterEarlierRepliesIsHandledSafely) {
  for (int i = 0; i < 6; ++i) EXPECT_EQ(fetch(i * 1000, i * 1000 + 999).status, 206);
  ASSERT_TRUE(store_.setFault("folded"));
  for (int i = 0; i < 6; ++i) {
    KeepAliveResponse folded = fetch(i * 1000, i * 1000 + 999);
    // Status 0 is an acceptable answer here; any other status must come with exactly the bytes
    // asked for.
    if (folded.status != 0) EXPECT_EQ(folded.body, file_.substr(i * 1000, 1000));
  }
  ASSERT_TRUE(store_.setFault("none"));
  KeepAliveResponse after = fetch(500, 1499);
  EXPECT_EQ(after.status, 206);
  EXPECT_EQ(after.body, file_.substr(500, 1000));
}

TEST_F(KeepAliveRangeTest, StoppingThePoolAbortsAStalledTransfer) {
  ASSERT_TRUE(store_.setFault("stall"));
  // Starts from the pool's current options so that the store's authority file is kept.
  KeepAliveOptions slow = pool_.options();
  slow.lowSpeedTimeS = 600;  // only the stop can end it
  slow.totalTimeoutS = 600;
  pool_.setOptions(slow);
  KeepAlivePool::Request r;
  r.url = "/clip.bin";
  r.tag = "0-100000";
  r.lastByte = 99999;
  bool called = false;
  r.callback = [&](const KeepAliveResponse&) { called = true; };
  ASSERT_NE(pool_.addRequest(store_.host(), r), 0u);
  // Both waits are needed: the first shows that a worker has taken the request, the second that
  // the store has seen one, so the stop meets a transfer under way and not a waiting job.
  ASSERT_TRUE(eventually([&] { return pool_.inFlight() == 1; }));
  ASSERT_TRUE(eventually([&] { return store_.requests() >= 1; }));
  // The request is forgotten first, so a response the worker still hands in while giving up finds
  // no owner and is dropped.
  pool_.clearRequests();
  pool_.clearClientPool();  // returns once the worker gave the transfer up
  // Without this call no callback could run at all, and the check below would prove nothing.
  pool_.dispatchResponses();
  EXPECT_FALSE(called);
}
