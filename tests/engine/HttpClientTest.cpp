/*
 * Exercises the HTTP client over real loopback connections. The fixture writes a 1000-byte file
 * into a temporary folder and starts a child server on it. A test builds requests with get(),
 * whose callback copies the response into an Outcome, and then waitFor() steps frames until the
 * outcomes are filled. TearDown destroys the client's shared instance, so none is carried over
 * into the next test.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <thread>

#include "cocos2d.h"
#include "support/Eventually.h"
#include "support/SceneHarness.h"
#include "support/TempDir.h"

using namespace cocos2d;
using cocos2d::network::HttpClient;
using cocos2d::network::HttpRequest;
using cocos2d::network::HttpResponse;
using testsupport::SceneHarness;

namespace {

std::string dataDir() {
  return std::string(ORVENDALE_SOURCE_DIR) + "/tests/engine/data";
}

// The range-capable static server (Python's http.server underneath) on an
// ephemeral loopback port, serving one folder.
class RangeServer {
 public:
  // Starts the script with its standard output tied to a pipe and reads the chosen port from
  // there. A failure on the way leaves the port at 0, which SetUp turns into a test failure.
  explicit RangeServer(const std::string& folder) {
    int fds[2];
    if (pipe(fds) != 0) return;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
    posix_spawn_file_actions_addclose(&fa, fds[0]);
    std::string script = dataDir() + "/range_server.py";
    char* argv[] = {const_cast<char*>("/usr/bin/python3"), script.data(), const_cast<char*>(folder.c_str()), nullptr};
    // Debian's interpreter directly: a version-manager shim on PATH is slow to start.
    if (posix_spawn(&pid_, "/usr/bin/python3", &fa, nullptr, argv, environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&fa);
    // The parent must drop its copy of the write end. With it open, a child that exits without
    // printing would never produce an end of file, and the fscanf below would block for good.
    close(fds[1]);
    FILE* out = fdopen(fds[0], "r");
    // Blocks until the script has printed its port, so no test can send a request before the port
    // is known.
    if (out && fscanf(out, "%d", &port_) != 1) port_ = 0;
    if (out) fclose(out);
  }
  ~RangeServer() {
    // The guard matters: kill() with a pid of -1 would signal every process this user may signal.
    // The waitpid() then reaps the child so it does not stay behind as a zombie.
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  int port() const { return port_; }
  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/" + path;
  }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
};

struct Outcome {
  bool called = false;
  bool succeed = false;
  long code = 0;
  std::string body;
  std::string header;
  std::string tag;
  std::thread::id thread;
};

// The returned request carries the reference from new, which the caller has to release after
// sending. The callback keeps the bare out pointer, so the Outcome must live until the callback
// has run or the client is destroyed.
HttpRequest* get(const std::string& url, const std::string& tag, Outcome* out,
                 std::vector<std::string> headers = {}) {
  auto* req = new HttpRequest();
  req->setUrl(url);
  req->setRequestType(HttpRequest::Type::GET);
  req->setTag(tag);
  req->setHeaders(headers);
  req->setResponseCallback([out](HttpClient*, HttpResponse* r) {
    out->called = true;
    out->succeed = r->isSucceed();
    out->code = r->getResponseCode();
    out->body.assign(r->getResponseData()->begin(), r->getResponseData()->end());
    out->header.assign(r->getResponseHeader()->begin(), r->getResponseHeader()->end());
    out->tag = r->getHttpRequest()->getTag();
    // Records where the callback ran, so that a test can compare it with its own thread.
    out->thread = std::this_thread::get_id();
  });
  return req;
}

// Runs frames until every outcome arrived (bounded): callbacks come on the
// UI thread, in the frame after the worker finished.
bool waitFor(SceneHarness& h, std::initializer_list<Outcome*> outs) {
  return testsupport::eventually(
      [&] {
        h.step();
        bool all = true;
        for (Outcome* o : outs) all = all && o->called;
        return all;
      },
      20000);
}

class HttpClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string bytes;
    // A repeating alphabet makes a byte's offset readable from its value: offset 10 is K and
    // offset 19 is T, which gives the range test its expected body.
    for (int i = 0; i < 1000; ++i) bytes += static_cast<char>('A' + i % 26);
    ASSERT_TRUE(testsupport::writeFile(dir_.file("clip.bin"), bytes));
    ASSERT_GT(server_.port(), 0);
  }
  void TearDown() override { HttpClient::destroyInstance(); }

  testsupport::TempDir dir_;
  // Must stay below dir_: members are built in order, and the server needs the folder's path. In
  // reverse, the server stops before the folder goes.
  RangeServer server_{dir_.path()};
};

}  // namespace

TEST_F(HttpClientTest, RangeGetAnswers206WithTheBytesOnTheUiThread) {
  SceneHarness h;
  Outcome out;
  HttpRequest* req = get(server_.url("clip.bin"), "range", &out, {"Range:  bytes=10-19"});
  HttpClient::getInstance()->sendImmediate(req);
  req->release();  // the client keeps it until the callback
  ASSERT_TRUE(waitFor(h, {&out}));
  EXPECT_TRUE(out.succeed);
  EXPECT_EQ(out.code, 206);
  EXPECT_EQ(out.body, "KLMNOPQRST");
  EXPECT_NE(out.header.find("Content-Range: bytes 10-19/1000"), std::string::npos);
  EXPECT_EQ(out.tag, "range");
  EXPECT_EQ(out.thread, std::this_thread::get_id());
}

TEST_F(HttpClientTest, QueuedAndImmediateRequestsAllAnswer) {
  SceneHarness h;
  Outcome whole, missing, refused;
  HttpClient* c = HttpClient::getInstance();
  HttpRequest* r1 = get(server_.url("clip.bin"), "whole", &whole);
  HttpRequest* r2 = get(server_.url("nothing.bin"), "missing", &missing);
  // A port nobody listens on: a closed ephemeral port from the kernel.
  HttpRequest* r3 = get("http://127.0.0.1:1/x", "refused", &refused);
  c->send(r1);
  c->send(r2);
  c->sendImmediate(r3);
  r1->release();
  r2->release();
  r3->release();
  ASSERT_TRUE(waitFor(h, {&whole, &missing, &refused}));
  EXPECT_EQ(whole.code, 200);
  EXPECT_EQ(whole.body.size(), 1000u);
  EXPECT_TRUE(missing.succeed);  // the transfer worked; the status says 404
  EXPECT_EQ(missing.code, 404);
  // With no connection there is no status to look at, so isSucceed() is what tells this case from
  // the 404 above.
  EXPECT_FALSE(refused.succeed);
}

TEST_F(HttpClientTest, OnlyWebAddressesAreFetched) {
  SceneHarness h;
  Outcome out;
  HttpRequest* req = get("file:///etc/passwd", "file", &out);
  HttpClient::getInstance()->send(req);
  req->release();
  // A refused scheme still answers through the callback, so a caller waiting for a reply is not
  // left hanging.
  ASSERT_TRUE(waitFor(h, {&out}));
  EXPECT_FALSE(out.succeed);
  EXPECT_TRUE(out.body.empty());
}

TEST_F(HttpClientTest, ShutdownWithRequestsPendingNeitherCallsNorLeaks) {
  // Lives outside the inner block so that it outlasts the harness and the client: a late callback
  // would still write to valid memory and be seen by the check at the end.
  Outcome out;
  {
    SceneHarness h;
    HttpRequest* req = get(server_.url("clip.bin"), "late", &out);
    HttpClient::getInstance()->send(req);
    req->release();
    // No frame has been stepped since send(), so the callback has had no turn yet when the client
    // goes away.
    HttpClient::destroyInstance();
  }
  EXPECT_FALSE(out.called);
}
