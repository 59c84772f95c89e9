// What the links need of the live video screen that registers with the
// gateway link while it plays. Called on network threads (data channel, P2P)
// with no lock of the link held, through a counted reference: an
// implementation must be thread-safe, may take its time (a decoder sits
// behind it) and may call the link. A delivery already under way when the
// view is cleared may still reach it once; see LinuxNetMgr::setPlayView.
#pragma once

#include <memory>
#include <string>

class IPlayView {
 public:
  virtual ~IPlayView() = default;
  // The camera this screen shows; media for other cameras is not handed over.
  virtual int getPlayCameraId() const = 0;
  // One media record: a whole encrypted unit (unit set) or a chunk of the
  // chained encrypted stream (unit clear).
  virtual void onStreamData(const std::string& data, bool unit) = 0;
  virtual void onP2PStreamHeader(const std::string& header) = 0;
  virtual void onP2PStreamData(const std::string& data, bool unit) = 0;
};
