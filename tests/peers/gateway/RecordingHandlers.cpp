/*
 * Answers recordings queries and hub file requests from a fixture list whose entries are dated
 * relative to the present. A query is logged, checked and then answered by filtering, dating and
 * sorting the entries; a bad one is refused with its routing members echoed. The hub side reads
 * files from the folder given to serveHub and cuts them into replies, so makeFiles should have
 * filled that same folder first. The query log, the request log and the hub folder are shared
 * between threads and are touched under the mutex, which is released before a reply is sent.
 */
#include "gateway/RecordingHandlers.h"

#include <sys/stat.h>

#include <algorithm>

#include <chrono>
#include <ctime>
#include <fstream>
#include <iterator>
#include <vector>

#include "gateway/EventLog.h"
#include "gateway/PeerCommands.h"
#include "gateway/PeerJson.h"
#include "rangestore/FmRecordingMaker.h"
#include "rangestore/HubRecordingReplies.h"

namespace gatewaypeer {

namespace {

constexpr uint8_t kCmdRecordings = 82;
constexpr int kMaxLimit = 1200;

int64_t nowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// Gives -1 for a missing or non-integral member. onRecordings relies on this: a start below 0 is
// refused, and so is an end below its start.
int64_t int64Of(const Json::Value& v, const char* key) {
  return v.isObject() && v[key].isInt64() ? v[key].asInt64() : -1;
}

// A file that cannot be opened reads as an empty string, so callers treat missing and empty files
// alike: makeFiles makes the file and the hub answers with its error.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

Json::Value RecordingHandlers::defaultStore() {
  return parse(readFile(std::string(ORVENDALE_SOURCE_DIR) + "/tests/peers/gateway/fixtures/recordings.json"));
}

RecordingHandlers::RecordingHandlers(GatewayPeer& peer, const Json::Value& account, Json::Value store)
    : peer_(peer),
      account_(account),
      store_(std::move(store)),
      // The fixture's present is fixed first: the stand-in starts at it or after.
      startedSeconds_(std::max(EventLog::present(), nowMs() / 1000)) {
  // Both keys are stored as hex text and decoded once. The recorder needs the two of them, while
  // the hub's replies are cut with the header key alone.
  headerKey_ = fromHex(text(account_["accountInfo"], "server_key"));
  mediaKey_ = fromHex(text(account_, "mediaKey"));
}

// The handler holds a plain pointer to this object, so the object has to live as long as the peer
// can still deliver frames.
void RecordingHandlers::install() {
  peer_.setHandler(kCmdRecordings, [this](GatewayPeer&, const PeerFrame& f) { onRecordings(f); });
}

// Dates the entry with the same startedSeconds_ as the replies, so the result equals the
// start_time a client is given. The first entry of that name wins, and an unknown name gives 0.
int64_t RecordingHandlers::startOf(const std::string& file) const {
  for (const Json::Value& e : store_["recordings"])
    if (text(e, "file") == file) return startAt(e, EventLog::present(), startedSeconds_);
  return 0;
}

int64_t RecordingHandlers::startAt(const Json::Value& e, int64_t present, int64_t started) {
  // An entry with secondsAgo counts back from a base in seconds: with a base of 10000 and
  // secondsAgo 60 the start is 9,940,000 ms.
  if (e.isMember("secondsAgo")) return (EventLog::newestBase(present, started) - number(e, "secondsAgo")) * 1000;
  // Dated from the event it holds, as the event log dates it, and starting
  // so many seconds before it whatever the hour (a time of day scaled into
  // the part of the day that has passed would shrink that lead to nothing,
  // and a row that opens its event a second early would miss the clip).
  const int64_t event = EventLog::fixtureTimeAt(present, number(e, "daysAgo"), number(e, "secondOfDay"));
  return (event - number(e, "secondsBefore")) * 1000;
}

Json::Value RecordingHandlers::itemAt(const Json::Value& e, int64_t present, int64_t started, int64_t now) {
  Json::Value v;
  int64_t start = startAt(e, present, started);
  v["start_time"] = Json::Int64(start);
  v["end_time"] = Json::Int64(start + number(e, "seconds") * 1000);
  // Counted from the time of the reply, not from the recording, so it moves with each answer.
  // Thirty days are 2,592,000,000 ms, more than a 32-bit int holds, hence the LL.
  v["expired_time"] = Json::Int64(now + 30LL * 86'400'000);
  v["camera_id"] = number(e, "cameraId");
  v["camera_type"] = 1;
  v["storage_type"] = text(e, "storage_type");
  v["protocol"] = "http";
  v["bucket"] = text(e, "bucket");
  v["filename"] = text(e, "file");
  return v;
}

bool RecordingHandlers::ownsCamera(int cameraId) const {
  for (const Json::Value& c : account_["cameras"])
    if (number(c, "id") == cameraId) return true;
  return false;
}

// The server answers encrypted queries for the account's own cameras with
// a window and a limit, and echoes what the client routes replies by.
void RecordingHandlers::onRecordings(const PeerFrame& frame) {
  Json::Value body = parse(frame.payload);
  {
    // Logged before the checks, so queries() also shows the refused ones.
    std::lock_guard<std::mutex> guard(mutex_);
    queries_.push_back(body);
  }
  int64_t start = int64Of(body, "start"), end = int64Of(body, "end");
  int limit = body.isObject() && body["Limit"].isInt() ? body["Limit"].asInt() : -1;
  // The object test has to come before the member look-ups, because jsoncpp throws when a
  // non-object such as an array is asked for a named member. The bounds are inclusive: a window
  // with start equal to end passes, a limit of 1200 passes and 1201 is refused.
  if (frame.mode != kModeAes || !body.isObject() || !body["cameraId"].isInt() || start < 0 || end < start ||
      limit < 1 || limit > kMaxLimit || !ownsCamera(body["cameraId"].asInt())) {
    Json::Value v = refusal("Bad recordings query.");
    if (body.isObject()) {
      v["cameraId"] = body["cameraId"];
      v["tag"] = body["tag"];
      v["start"] = body["start"];
      v["end"] = body["end"];
    }
    peer_.reply(frame, compact(v));
    return;
  }
  peer_.reply(frame, compact(answerAt(store_, body, EventLog::present(), startedSeconds_, nowMs())));
}

// The server's index is ordered by start time: forward from the oldest, or
// backward from the newest; the limit counts from that end.
Json::Value RecordingHandlers::answerAt(const Json::Value& store, const Json::Value& body, int64_t present,
                                       int64_t started, int64_t now) {
  const int64_t start = int64Of(body, "start"), end = int64Of(body, "end");
  // Read without a type check: the body must already have passed the tests in onRecordings, or be
  // built as well by a test that calls this directly.
  const int limit = body["Limit"].asInt();
  Json::Value v;
  v["status"] = 1;
  v["cameraId"] = body["cameraId"];
  v["tag"] = body["tag"];
  v["start"] = body["start"];
  v["end"] = body["end"];
  v["ScanIndexForward"] = body["ScanIndexForward"];
  std::vector<Json::Value> found;
  for (const Json::Value& e : store["recordings"]) {
    if (number(e, "cameraId") != body["cameraId"].asInt()) continue;
    Json::Value i = itemAt(e, present, started, now);
    // Keeps whatever overlaps the window, ends included. A recording from 100 to 160 is found by
    // the window 160 to 200 but not by 161 to 200.
    if (i["end_time"].asInt64() < start || i["start_time"].asInt64() > end) continue;
    found.push_back(std::move(i));
  }
  // A missing or non-boolean flag means forward.
  const bool forward = !body["ScanIndexForward"].isBool() || body["ScanIndexForward"].asBool();
  // The stable sort keeps recordings with equal starts in store order, in both directions.
  std::stable_sort(found.begin(), found.end(), [forward](const Json::Value& a, const Json::Value& b) {
    return forward ? a["start_time"].asInt64() < b["start_time"].asInt64()
                   : a["start_time"].asInt64() > b["start_time"].asInt64();
  });
  v["data"]["Items"] = Json::Value(Json::arrayValue);
  // The cut comes after the sort, so it drops the far end: starts 1, 2, 3 read backward with a
  // limit of 2 give 3, 2. With nothing found, Items remains an empty array.
  for (size_t n = 0; n < found.size() && static_cast<int>(n) < limit; ++n) v["data"]["Items"].append(found[n]);
  return v;
}

bool RecordingHandlers::makeFiles(const std::string& folder) {
  // The result is ignored because mkdir also fails when the folder exists already, which is the
  // usual case on a second run.
  mkdir(folder.c_str(), 0700);
  bool ok = true;
  for (const Json::Value& e : store_["recordings"]) {
    std::string path = folder + "/" + text(e, "file");
    // A file with content is kept as it is, so after a change to the fixture's lengths or keys the
    // old files must be deleted to be made anew.
    if (!readFile(path).empty()) continue;
    FmRecordingSpec spec;
    spec.seconds = number(e, "seconds");
    spec.audio = true;
    std::string scratch = folder + "/.scratch";
    mkdir(scratch.c_str(), 0700);
    std::string bytes = FmRecordingMaker::make(spec, headerKey_, mediaKey_, scratch);
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // One failure makes the result false but does not stop the loop. A recording that came out
    // empty leaves an empty file, which the next run makes again.
    ok = ok && !bytes.empty() && out.good();
  }
  return ok;
}

void RecordingHandlers::serveHub(const std::string& folder) {
  {
    // The folder is set before the handler is registered, so the first request already finds it.
    std::lock_guard<std::mutex> guard(mutex_);
    hubFolder_ = folder;
  }
  peer_.addDeviceHandler(number(store_, "hubAddrId"), [this](GatewayPeer&, const PeerFrame& f) { onHubRequest(f); });
}

// A hub answers its own files only, to whoever asked, from its address.
void RecordingHandlers::onHubRequest(const PeerFrame& frame) {
  if (frame.cmd != kCmdFileData || frame.type != 0) return;
  Json::Value body = parse(frame.payload);
  std::string folder;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    hubRequests_.push_back(body);
    // Copied out so that the file is read and the replies are sent without holding the lock.
    folder = hubFolder_;
  }
  const int hub = number(store_, "hubAddrId");
  std::string name = text(body, "fileName");
  // A name that is empty or has a slash is not looked up and leaves file empty, which commands 1
  // and 8 answer like a missing file.
  std::string file = name.find('/') == std::string::npos && !name.empty() ? readFile(folder + "/" + name) : "";
  const int command = number(body, "command");
  std::vector<std::string> replies;
  // Other commands are logged but get no reply.
  if (command == 1 || command == 8) {
    if (file.empty()) {
      Json::Value stop = parse("{\"command\":2,\"bGetMotion\":false,\"errorinfo\":\"FrameList error\"}");
      stop["fileName"] = name;
      replies.push_back(hubreplies::body(compact(stop), ""));
    } else if (command == 1) {
      // A timelapse (fastSec 10, 30 or 60) gets the key frame of every
      // fastSec-th second only; any other mode plays every second.
      const int fastSec = number(body, "fastSec");
      const int step = fastSec == 10 || fastSec == 30 || fastSec == 60 ? fastSec : 1;
      replies = hubreplies::playback(file, headerKey_, name, number(body, "offset"), step, 4096);
    } else {
      replies = hubreplies::thumbnail(file, headerKey_, name, number(body, "offset"));
    }
  }
  // The pieces go out in the order they were cut, addressed to the asker with the hub as the
  // sender.
  for (const std::string& r : replies) peer_.sendToAddr(frame.sender, kCmdFileData, 1, r, hub, false, false);
}

// Returns a copy, so a test can walk it while the I/O thread appends more.
std::vector<Json::Value> RecordingHandlers::queries() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return queries_;
}

std::vector<Json::Value> RecordingHandlers::hubRequests() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return hubRequests_;
}

}  // namespace gatewaypeer
