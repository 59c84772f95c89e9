/*
 * Seals outgoing bodies into frames and opens incoming ones. On receive, the splitter cuts the
 * bytes, each checked body is opened under the session key, and those longer than the header reach
 * deliver; the rest go to the drop log, which also gets the splitter's refusals.
 */
#include "core/link/LinkFrames.h"

#include <utility>

#include "core/link/FrameBodyHeader.h"
#include "core/link/GatewayFrame.h"
#include "core/link/SessionState.h"

LinkFrames::LinkFrames(std::string who, ReceiveDropLog::Clock clock) : dropLog_(std::move(who), std::move(clock)) {
  // The sink captures this, so a LinkFrames that was copied or moved would still report to the old
  // object's log.
  splitter_.setRefusalSink([this](const FrameSplitter::Refused& r) { dropLog_.frameRefused(r); });
}

LinkFrames::Seal LinkFrames::seal(const SessionSnapshot& s, uint32_t seq, uint8_t cmd, uint8_t type,
                                  const std::string& payload, int mode, int target, std::string* frame) {
  uint8_t wireMode = GatewayFrame::effectiveMode(mode);
  std::string body = FrameBodyHeader::buildBody(seq, s.ownAddrId, target, cmd, type, payload);
  std::string protectedBody;
  if (!GatewayFrame::protectBody(wireMode, body, s.aesKey, s.serverPublicKey, &protectedBody)) {
    return Seal::kNotProtected;
  }
  return GatewayFrame::wrap(wireMode, protectedBody, frame) ? Seal::kSealed : Seal::kTooLong;
}

bool LinkFrames::receive(const char* bytes, size_t size,
                         const std::function<void(uint8_t mode, const std::string& body)>& deliver) {
  FrameSplitter::Stats before = splitter_.stats();
  // Read once per call: the frames of one chunk open under the same key, even if deliver changes
  // the session.
  std::string key = SessionState::getInstance()->get().aesKey;
  splitter_.feed(bytes, size, [&](uint8_t mode, const std::string& body) {
    std::string plain = GatewayFrame::openBody(mode, body, key);
    if (plain.size() > FrameBodyHeader::kSize) {
      deliver(mode, plain);
    } else if (mode == GatewayFrame::kModeAes && plain.empty()) {
      // A wrong session key would otherwise look like a server that never
      // answers.
      dropLog_.bodyUndecryptable(mode, body.size(), !key.empty());
    } else {
      dropLog_.bodyTooShort(mode, plain.size());
    }
  });
  // Judged by the splitter's counts alone, so a well-framed body that failed to open can still
  // count as heard.
  return FrameSplitter::heard(before, splitter_.stats());
}

void LinkFrames::close() {
  splitter_.clear();
  dropLog_.flush();
}
