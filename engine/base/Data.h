// A block of bytes owned by value, as the engine's file reader returns it.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace cocos2d {

class Data {
 public:
  static const Data Null;

  Data() = default;
  void copy(const unsigned char* bytes, size_t size) { bytes_.assign(bytes, bytes + size); }
  void assign(std::vector<unsigned char> bytes) { bytes_ = std::move(bytes); }
  unsigned char* getBytes() { return bytes_.data(); }
  const unsigned char* getBytes() const { return bytes_.data(); }
  size_t getSize() const { return bytes_.size(); }
  bool isNull() const { return bytes_.empty(); }
  void clear() { bytes_.clear(); }
  std::string toString() const { return std::string(bytes_.begin(), bytes_.end()); }

 private:
  std::vector<unsigned char> bytes_;
};

}  // namespace cocos2d
