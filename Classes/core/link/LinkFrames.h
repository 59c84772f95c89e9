// The frame path both connections to the gateway share, the link and its
// data channel: a body sealed into a frame under the session's keys on the
// way out; on the way in the bytes cut into frames, opened and handed on,
// with what is refused told to the connection's drop log. seal is
// stateless (any thread); the rest belongs to the receive thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "core/link/FrameSplitter.h"
#include "core/link/ReceiveDropLog.h"
#include "core/link/SessionSnapshot.h"

class LinkFrames {
 public:
  enum class Seal { kSealed, kNotProtected, kTooLong };

  // who names the connection in the drop log ("gateway", "data channel").
  LinkFrames(std::string who, ReceiveDropLog::Clock clock);

  // The frame of one body: its header (seq, the session's address id as
  // sender, target), protected as the mode asks, in the outer frame.
  // kNotProtected: the key the mode needs is missing or the encryption
  // failed; kTooLong: more than any reader accepts.
  static Seal seal(const SessionSnapshot& session, uint32_t seq, uint8_t cmd, uint8_t type,
                   const std::string& payload, int mode, int target, std::string* frame);

  // Received bytes: deliver gets every opened body longer than the body
  // header, with its mode. True when any byte was accepted: only that counts
  // as hearing from the server, so one speaking garbage is left after the
  // same silence as a mute one.
  bool receive(const char* bytes, size_t size, const std::function<void(uint8_t mode, const std::string& body)>& deliver);
  // Drops the part of a frame read so far (a new connection).
  void clear() { splitter_.clear(); }
  // The same, and the drop log tells what it still counts (a closed one).
  void close();

 private:
  FrameSplitter splitter_;
  ReceiveDropLog dropLog_;
};
