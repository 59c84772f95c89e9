#include "core/lan/LanStreamCutter.h"

#include "core/lan/LocalStreamMessage.h"

void LanStreamCutter::reset() {
  buffer_.clear();
  headerDone_ = false;
}

bool LanStreamCutter::feed(const char* data, size_t size, std::vector<Item>* out) {
  buffer_.append(data, size);
  const auto* bytes = reinterpret_cast<const uint8_t*>(buffer_.data());
  size_t used = 0;
  if (!headerDone_) {
    std::string header;
    if (LocalStreamMessage::parseHeader(bytes, buffer_.size(), &used, &header) !=
        LocalStreamMessage::Parse::kItem) {
      return true;
    }
    headerDone_ = true;
    buffer_.erase(0, used);
    out->push_back({true, 0, std::move(header)});
    return true;
  }
  size_t pos = 0;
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
