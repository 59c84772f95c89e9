// The cameras of one account whose new recordings the service refuses, as
// its answers last said, kept in a small file beside the account's spool.
// A plain value with no lock of its own: its ServiceAnswers calls it only
// holding its mutex.
//
// The verdict is the service's, on a camera: its "no" to a camera's new
// recording, and nothing else, makes it; a take of any of that camera's
// recordings ends it. It lies on the disk because what it bounds does: a
// camera refused for good keeps its recordings across restarts, and must
// be held to its part of the share after a start as before it. A "no" to
// one old recording says nothing of its camera, and is never kept here.
//
// The file is JSON, {"refusedCameras": [11, 12]}, written whole through a
// temporary file and a rename, so that a kill leaves the old one or the
// new one. A file that is no such object reads as no camera refused.
#pragma once

#include <set>
#include <string>

class RefusedCameras {
 public:
  // Reads the file at path (empty: none, kept in memory only); false when
  // there is no file there yet (a spool an earlier version wrote, or none).
  bool load(const std::string& path);
  // The verdicts from another source, written at once (an earlier
  // version's spool, whose recordings carry the "no" each was kept after).
  void adopt(const std::set<int>& cameras);
  const std::set<int>& cameras() const { return cameras_; }
  bool has(int camera) const { return cameras_.count(camera) != 0; }
  // The service refused a new recording of camera; written when it is news.
  void refused(int camera);
  // The service took one of camera's; true when that ends its verdict.
  bool taken(int camera);

 private:
  // Writes the file anew; a disk that refuses keeps the verdicts in memory
  // (a restart then learns them again from the service's next "no"), said
  // once until a write succeeds.
  void save();

  std::string path_;
  std::set<int> cameras_;
  bool failSaid_ = false;
};
