// What the gateway link and the data channel do with received bytes, on
// arbitrary input: the link's and the channel's frame parsing, the link's
// dispatch (login replies, relayed media, upload answers, errors) and the
// relayed-media path to the screens. The first byte picks the reader; no
// thread runs, and the bus is emptied after each input.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/base/ByteStrings.h"
#include "core/bus/EventCustonListenerManager.h"
#include "core/link/LinuxNetConnect.h"
#include "core/link/LinuxNetMgr.h"
#include "core/link/SessionState.h"

namespace {

const char kToken[] = "00112233445566778899aabbccddeeff";

struct Links {
  LinuxNetMgr* link;
  LinuxNetConnect* channel;
};

Links& links() {
  static Links made = [] {
    SessionState::getInstance()->update([](SessionSnapshot& s) {
      s.token = kToken;
      s.aesKey = hexStringToBytes(kToken);
      s.ownAddrId = 7;
      s.mode = 1;
    });
    LinuxNetMgr::Options options;
    options.startThreads = false;
    options.lanPort = 0;
    options.p2pBasePort = 0;
    LinuxNetMgr* link = new LinuxNetMgr(options);
    LinuxNetConnect::Options channelOptions;
    return Links{link, new LinuxNetConnect(link, channelOptions)};
  }();
  return made;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  Links& l = links();
  const char* bytes = reinterpret_cast<const char*>(data + 1);
  int n = static_cast<int>(size - 1);
  switch (data[0] % 4) {
    case 0: l.link->parseFrames(bytes, n); break;
    case 1: l.channel->parseFrames(bytes, n); break;
    // Past the splitter: a body as if it had opened under its mode.
    case 2: l.link->dispatchFrame(static_cast<uint8_t>(data[1]), std::string(bytes + 1, n - 1)); break;
    default: l.link->dispatchP2PMedia(std::string(bytes, n)); break;
  }
  abm::EventCustonListenerManager::getInstance()->updateData(0.1f);
  return 0;
}
