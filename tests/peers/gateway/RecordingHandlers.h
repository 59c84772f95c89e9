// The stand-in gateway's side of recorded video: the recordings query (82)
// answered from a fixture list dated relative to now, and a hub at an
// address of its own that streams its recordings back for frame 86 as a
// device does. The files are made once by our own recorder. Handlers run on
// the peer's I/O thread and tests call in from theirs: under one mutex.
#pragma once

#include <json/value.h>

#include <mutex>
#include <string>
#include <vector>

#include "gateway/GatewayPeer.h"

namespace gatewaypeer {

class RecordingHandlers {
 public:
  // fixtures/recordings.json of the source tree.
  static Json::Value defaultStore();

  RecordingHandlers(GatewayPeer& peer, const Json::Value& account, Json::Value store);
  void install();
  // Makes the fixture's files in folder (kept when present) under the
  // account's keys; false when the recorder or ffmpeg failed.
  bool makeFiles(const std::string& folder);
  // Answers frame 86 at the store's hub address from the files in folder.
  void serveHub(const std::string& folder);

  // The recordings queries and hub requests seen, in order.
  std::vector<Json::Value> queries() const;
  std::vector<Json::Value> hubRequests() const;
  // A recording's start time now (epoch ms), by its file name.
  int64_t startOf(const std::string& file) const;
  // A store entry's start (epoch ms) for a fixture present and a stand-in
  // started at `started` (epoch s, not before it).
  static int64_t startAt(const Json::Value& entry, int64_t present, int64_t started);
  // The reply to a well-formed recordings query, as the stand-in gives it
  // at `now` (epoch ms).
  static Json::Value answerAt(const Json::Value& store, const Json::Value& body, int64_t present, int64_t started,
                              int64_t now);

 private:
  void onRecordings(const PeerFrame& frame);
  void onHubRequest(const PeerFrame& frame);
  static Json::Value itemAt(const Json::Value& entry, int64_t present, int64_t started, int64_t now);
  bool ownsCamera(int cameraId) const;

  GatewayPeer& peer_;
  Json::Value account_;
  Json::Value store_;
  // Recordings given as "so long ago" count back from the stand-in's
  // start, so every reply and every test's look-up name the same start.
  const int64_t startedSeconds_;
  std::string headerKey_;
  std::string mediaKey_;
  mutable std::mutex mutex_;
  std::string hubFolder_;
  std::vector<Json::Value> queries_;
  std::vector<Json::Value> hubRequests_;
};

}  // namespace gatewaypeer
