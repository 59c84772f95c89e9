// The files of an upload spool's aside folder and their running totals, in
// all and by camera. No thread or lock of its own: its SpoolAside calls it
// only holding its spool's mutex.
//
// The figures by camera are asked at every upload the hub takes, so they
// are kept where they change (a file moved in, facts rewritten, a segment
// gone), never counted by a listing or a look at each segment. A segment
// counts in its camera's once its facts are read (know): a previous run's,
// as soon as its owner has read them.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>

class AsideFolder {
 public:
  // What a camera's segments hold here: the bytes of their files (data and
  // facts), and how many of them were kept after their store refused them
  // as the camera's new recordings (a refusal of one offered again is a
  // word on that one alone, and not counted here).
  struct CameraKept {
    int64_t bytes = 0;
    int refused = 0;
  };

  // folder: ending in "/" (made at the first file moved in). What lies
  // there is listed, facts half rewritten by a killed run swept.
  explicit AsideFolder(std::string folder);

  const std::string& path() const { return folder_; }
  int64_t bytes() const { return bytes_; }
  // A camera with nothing here is not in it.
  const std::map<int, CameraKept>& byCamera() const { return byCamera_; }
  // The keys of the segments whose files lie here.
  std::set<std::string> keys() const;
  // Whether a file of the segment key lies here.
  bool holds(const std::string& key) const;
  // The size of the file of that name as counted; 0 when none.
  int64_t sizeOf(const std::string& fileName) const;

  // Moves the file at from in, named name, of that size. False when it
  // could not be moved.
  bool moveIn(const std::string& from, const std::string& name, int64_t size);
  std::string readFacts(const std::string& key, int* error) const;
  // Writes the facts of key anew; 0, or the errno that stopped it.
  int writeFacts(const std::string& key, const std::string& text);
  // key's facts are read: its files count in camera's figures from now on,
  // and it among the refused ones when refused as a new recording.
  void know(const std::string& key, int camera, bool refused);
  // key's files go, its facts first, and it leaves its camera's figures.
  void remove(const std::string& key);

  // The key of the oldest segment other than skip; false when none.
  bool oldest(const std::string& skip, std::string* key) const;
  // What key's files take on a disk of that block size; -1 when none lie here.
  int64_t blocks(const std::string& key, int64_t block) const;
  // The sizes checked against the disk (a stat per file): files deleted by
  // hand are forgotten, the others count at the sizes they have now.
  void recount();

 private:
  struct Known {
    int camera = 0;
    bool refused = false;
  };
  // Deletes the file of a segment no longer known.
  void eraseFile(const std::string& fileName);
  // The file's size changed by delta: in all, and in its camera's figures.
  void count(const std::string& fileName, int64_t delta);
  // key's files and refusal in its camera's figures, sign 1 or -1.
  void tally(const std::string& key, const Known& known, int sign);
  void keep(int camera, int64_t bytes, int refused);

  const std::string folder_;
  std::map<std::string, int64_t> files_;  // the folder's files and sizes, by name (so by key)
  std::map<std::string, Known> known_;    // the segments whose facts were read, by key
  std::map<int, CameraKept> byCamera_;    // those segments' figures
  int64_t bytes_ = 0;
};
