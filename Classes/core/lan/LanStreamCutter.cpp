#include "core/lan/LanStreamCutter.h"

#include "core/lan/LocalStreamMessage.h"

void LanStreamCutter::reset() {
  buffer_.clear();
  headerDone_ = false;
}

// Records that came in the same read as the header are cut at once: a
// camera sends its first key frame right behind the header, and holding it
// until more bytes come delays the first picture (or, on a quiet stream,
// keeps it back for good).
bool LanStreamCutter::feed(const char* data, size_t size, std::vector<Item>* out) {
  buffer_.append(data, size);
  size_t used = 0;
  size_t pos = 0;
  if (!headerDone_) {
    std::string header;
    const auto* start = reinterpret_cast<const uint8_t*>(buffer_.data());
    if (LocalStreamMessage::parseHeader(start, buffer_.size(), &used, &header) != LocalStreamMessage::Parse::kItem) {
      return true;
    }
    headerDone_ = true;
    pos = used;
    out->push_back({true, 0, std::move(header)});
  }
  const auto* bytes = reinterpret_cast<const uint8_t*>(buffer_.data());
  for (;;) {
    Item item{false, 0, ""};
    LocalStreamMessage::Parse r =
        LocalStreamMessage::parseItem(bytes + pos, buffer_.size() - pos, &used, &item.type, &item.data);
    if (r == LocalStreamMessage::Parse::kError) {
      buffer_.erase(0, pos);
      return false;
    }
    if (r == LocalStreamMessage::Parse::kNeedMore) break;
    pos += used;
    out->push_back(std::move(item));
  }
  buffer_.erase(0, pos);
  return true;
}
