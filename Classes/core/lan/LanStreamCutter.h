// Cuts the answer to "GET_VIDEO" (stream header, then media records) out of
// the bytes a LAN stream connection delivers. Owned by one LinuxTcpClient and
// used only on its receive thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class LanStreamCutter {
 public:
  struct Item {
    bool header;   // the stream header (once), else one media record
    uint8_t type;  // record type: 2 a self-contained unit, 3 a chunk
    std::string data;
  };

  // Appends bytes and cuts what is whole: the header first (once), then
  // every whole record, those in the same bytes as the header included.
  // False on a stream the client must close: an unknown record type or a
  // length beyond any record.
  bool feed(const char* data, size_t size, std::vector<Item>* out);
  void reset();
  bool headerDone() const { return headerDone_; }
  size_t buffered() const { return buffer_.size(); }

 private:
  std::string buffer_;
  bool headerDone_ = false;
};
