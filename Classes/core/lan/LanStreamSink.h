// What the LAN stream client needs of the live video screen and the event
// bus. Called on the client's receive thread; an implementation reaches the
// screen through the gateway link's counted play-view reference.
#pragma once

#include <string>

class LanStreamSink {
 public:
  virtual ~LanStreamSink() = default;
  // The registered live view's camera id; false when no view is registered.
  virtual bool playCameraId(int* cameraId) { return false; }
  // Posts a relayed-media frame (command 84, type 1, mode 0xFD) whose body
  // is the stream header in its relayed form.
  virtual void postHeaderFrame(const std::string& body) {}
  // One media record to the view; false when no view took it.
  virtual bool deliverRecord(const std::string& data, bool unit) { return false; }
  // The one connection attempt failed: the view falls back to the relay.
  virtual void connectFailed() {}
  // The stream server closed the connection (or it broke) while the client
  // was running: the view chooses its road again.
  virtual void streamEnded() {}
};
