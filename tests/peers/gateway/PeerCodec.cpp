/*
 * Turns a connection's bytes into frames and back. On the wire a lone FE byte is a heartbeat; a
 * frame is FF, a mode byte, a four-byte big-endian body length, the body and one XOR check byte.
 * feed collects bytes in pending_, cuts out whole frames, has open undo the encryption and
 * parseBody read the 18-byte header, then hands each frame to the caller's sink. encode builds the
 * same layout in the other direction, without RSA.
 */
#include "gateway/PeerCodec.h"

#include "gateway/PeerCrypto.h"

namespace gatewaypeer {

namespace {

// The caller must make sure that four bytes exist at this offset. The cast keeps bytes above 7F
// from being sign-extended: 00 00 01 02 gives 258.
uint32_t be32At(const std::string& s, size_t at) {
  uint32_t v = 0;
  for (size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<uint8_t>(s[at + i]);
  return v;
}

void put32(std::string* out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out->push_back(static_cast<char>(v >> shift));
}

}  // namespace

const char* rejectionName(Rejection r) {
  switch (r) {
    case Rejection::BadStart: return "bad start byte";
    case Rejection::BadMode: return "bad mode";
    case Rejection::Oversize: return "oversized length";
    case Rejection::BadCheck: return "bad check byte";
    case Rejection::NoSessionKey: return "AES frame without a session key";
    case Rejection::AesFailed: return "body does not decrypt under the session key";
    case Rejection::RsaFailed: return "body does not decrypt under the server key";
    case Rejection::Short: return "body shorter than its header";
  }
  return "?";
}

// A sink must not call feed on the same codec: pending_ is trimmed only when the loop ends, so a
// nested call would read the same frames again.
bool PeerCodec::feed(const std::string& bytes, const std::string& sessionKey, const PeerRsaKey* rsa,
                     const FrameSink& onFrame, const RejectSink& onReject,
                     const std::function<bool(const PeerFrame&)>& pauseAfter) {
  pending_ += bytes;
  size_t pos = 0;
  // After a framing error the next frame's start is unknown, so everything pending goes, including
  // bytes behind the error. Frames delivered earlier in this call stand.
  auto reject = [&](Rejection r) {
    pending_.clear();
    onReject(r);
    return false;
  };
  while (pos < pending_.size()) {
    uint8_t start = static_cast<uint8_t>(pending_[pos]);
    // Looked for only where a frame may start; an FE inside a frame is skipped along with it.
    if (start == 0xFE) {  // heartbeat
      ++heartbeats_;
      ++pos;
      continue;
    }
    if (start != 0xFF) return reject(Rejection::BadStart);
    size_t left = pending_.size() - pos;
    // Start, mode and length take six bytes. With fewer, the rest stays in pending_ for the next
    // feed.
    if (left < 6) break;
    uint8_t mode = static_cast<uint8_t>(pending_[pos + 1]);
    if (mode < 0xFD) return reject(Rejection::BadMode);
    uint32_t length = be32At(pending_, pos + 2);
    // Checked before waiting for the body, so an absurd length is refused at once instead of
    // holding up the stream.
    if (length > kMaxBody) return reject(Rejection::Oversize);
    // Six bytes stand before the body and one behind it, so an 18-byte body needs 25. The sum is
    // done in 64 bits.
    if (left < static_cast<uint64_t>(length) + 7) break;
    uint8_t check = 0;
    for (size_t i = pos; i < pos + 6 + length; ++i) check ^= static_cast<uint8_t>(pending_[i]);
    if (check != static_cast<uint8_t>(pending_[pos + 6 + length])) return reject(Rejection::BadCheck);
    std::string body = pending_.substr(pos + 6, length);
    // Moved past the frame before it is opened, so a body that fails is skipped and the loop goes
    // on behind it.
    pos += 7 + length;
    PeerFrame frame;
    Rejection why;
    if (!open(mode, body, sessionKey, rsa, &frame, &why)) {
      onReject(why);  // one bad body: the frames around it still count
      continue;
    }
    // Asked before the frame is moved into the sink, which may leave it empty.
    bool pause = pauseAfter && pauseAfter(frame);
    onFrame(std::move(frame));
    if (pause) {
      pending_.erase(0, pos);
      return true;
    }
  }
  pending_.erase(0, pos);
  return false;
}

bool PeerCodec::open(uint8_t mode, const std::string& body, const std::string& sessionKey,
                     const PeerRsaKey* rsa, PeerFrame* frame, Rejection* why) const {
  std::string plain;
  frame->mode = mode;
  if (mode == 0xFD) {
    plain = body;
  } else if (mode == 0xFE) {
    if (sessionKey.empty()) return (*why = Rejection::NoSessionKey, false);
    if (!aesDecryptStrict(sessionKey, body, &plain)) return (*why = Rejection::AesFailed, false);
  } else {
    if (!rsa || !rsa->decryptBlocks(body, &plain)) return (*why = Rejection::RsaFailed, false);
  }
  if (!parseBody(plain, frame)) return (*why = Rejection::Short, false);
  // The header's own payload length. Mode FE demands that it match exactly, mode FF allows zero
  // fill behind it, and mode FD does not compare it. parseBody has ensured 18 bytes, so the
  // subtraction below cannot wrap.
  uint32_t declared = be32At(plain, 14);
  size_t available = plain.size() - 18;
  if (mode == 0xFF) {
    // RSA bodies carry zero fill up to the block: the header says where the
    // payload ends, and everything after it must be that fill.
    if (declared > available) return (*why = Rejection::RsaFailed, false);
    // With a declared length of 5 in one 128-byte block, bytes 23 to 127 must be zero, and the
    // payload is then cut from 110 bytes to 5.
    for (size_t i = 18 + declared; i < plain.size(); ++i) {
      if (plain[i] != '\0') return (*why = Rejection::RsaFailed, false);
    }
    frame->payload.resize(declared);
  } else if (declared != available && mode == 0xFE) {
    return (*why = Rejection::AesFailed, false);
  }
  return true;
}

// Takes everything behind the header as payload without looking at the declared length at offset
// 14; open judges that.
bool PeerCodec::parseBody(const std::string& body, PeerFrame* frame) {
  if (body.size() < 18) return false;
  frame->seq = be32At(body, 0);
  frame->sender = static_cast<int32_t>(be32At(body, 4));
  frame->target = static_cast<int32_t>(be32At(body, 8));
  frame->cmd = static_cast<uint8_t>(body[12]);
  frame->type = static_cast<uint8_t>(body[13]);
  frame->payload = body.substr(18);
  return true;
}

std::string PeerCodec::encode(uint32_t seq, int32_t sender, int32_t target, uint8_t cmd, uint8_t type,
                              const std::string& payload, const std::string& sessionKey) {
  std::string body;
  put32(&body, seq);
  put32(&body, static_cast<uint32_t>(sender));
  put32(&body, static_cast<uint32_t>(target));
  body.push_back(static_cast<char>(cmd));
  body.push_back(static_cast<char>(type));
  // This length counts the plain payload, while the frame's outer length counts the body after
  // encryption. A 10-byte payload makes a 28-byte body, which AES pads to 32, for a frame of 39
  // bytes.
  put32(&body, static_cast<uint32_t>(payload.size()));
  body += payload;
  uint8_t mode = 0xFD;
  if (!sessionKey.empty()) {
    body = aesEncrypt(sessionKey, body);
    mode = 0xFE;
  }
  std::string frame;
  frame.push_back(static_cast<char>(0xFF));
  frame.push_back(static_cast<char>(mode));
  put32(&frame, static_cast<uint32_t>(body.size()));
  frame += body;
  uint8_t check = 0;
  // Covers every byte so far, from the start byte to the end of the body, just as feed computes
  // it.
  for (char c : frame) check ^= static_cast<uint8_t>(c);
  frame.push_back(static_cast<char>(check));
  return frame;
}

}  // namespace gatewaypeer
