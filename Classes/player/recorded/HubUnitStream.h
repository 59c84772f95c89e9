// Turns a device's media units back into records: key units decrypt alone
// from a zero IV, chained units continue one AES-CBC stream whose partial
// block waits for the next unit. Owned by one fetcher on the UI thread.
#pragma once

#include <cstddef>
#include <deque>
#include <string>

class HubUnitStream {
 public:
  // Plaintext waiting for the rest of a record; past this the stream has
  // lost step and starts over at the next key unit.
  static constexpr size_t kMaxPlainBytes = 16u << 20;
  // Records not yet read; past this the clip is failed (the device does not
  // pace itself to the reader).
  static constexpr size_t kMaxRecordBytes = 64u << 20;

  explicit HubUnitStream(std::string mediaKey) : key_(std::move(mediaKey)) {}
  ~HubUnitStream();

  void reset();
  // False when the unit broke the stream's bounds (the clip should fail).
  bool keyUnit(const std::string& payload);
  bool chainedUnit(const std::string& payload);
  // The oldest record, or "" when none is ready.
  std::string pop();
  size_t records() const { return records_.size(); }
  size_t cipherBytes() const { return cipher_.size(); }
  size_t plainBytes() const { return plain_.size(); }
  void wipeKey();

 private:
  void cutRecords();
  bool push(std::string record);

  std::string key_;
  std::string cipher_;
  std::string plain_;
  unsigned char iv_[16] = {};
  std::deque<std::string> records_;
  size_t recordBytes_ = 0;
};
