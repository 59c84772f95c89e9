/*
 * Receives one camera's live stream over UDP: start() registers, connect() asks the server for the
 * camera, and the first answer that gives the camera's address triggers the live request. Data
 * packets then run from loop() through onPacket() and onData() into a ring of fixed slots. From
 * there reassemble() moves them in stream order to a byte buffer, cuts whole messages and feeds
 * the reader. The receive thread handles each packet under mutex_, which the public calls also
 * take to send or to read state.
 */
#include "literalviewer/LiteralP2PViewer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>

namespace literalviewer {

namespace {

// Packet types of the peer protocol.
constexpr uint8_t kKeepAlive = 0, kRegister = 1, kRegisterDone = 2, kConnect = 3, kPunchRequest = 4, kPunch = 5,
                  kPunchReport = 6, kPeerReady = 7, kReady = 8, kPeerAddress = 9, kRequest = 144, kData = 145,
                  kAck = 146;
constexpr size_t kHead = 9;       // type, sender, target
constexpr size_t kLiveHead = 9;   // kind, camera id, length
constexpr uint32_t kMaxLength = 1380000;
// The fixed part of a stream header, before its two extradata; dataLength() adds their sizes to
// it.
constexpr size_t kDescription = 589;

uint32_t be32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}
uint16_t be16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
void append32(std::string& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>(v >> shift));
}
// An all-zero address becomes "", which sendTo() and sendRequestLocked() both treat as no address
// yet.
std::string addressText(const uint8_t* p) {
  if (p[0] == 0 && p[1] == 0 && p[2] == 0 && p[3] == 0) return "";
  return std::to_string(p[0]) + "." + std::to_string(p[1]) + "." + std::to_string(p[2]) + "." + std::to_string(p[3]);
}

}  // namespace

// key_ copies the media key before reader_ takes it by move; members initialise in declaration
// order, so key_ must stay declared ahead of reader_. The ring has 1380000 / 1380 = 1000 slots,
// and a slot length of 0 marks an empty one.
LiteralP2PViewer::LiteralP2PViewer(std::string serverHost, uint16_t serverPort, uint32_t addrId, uint32_t cameraId,
                                   std::string mediaKey)
    : serverHost_(std::move(serverHost)),
      serverPort_(serverPort),
      addrId_(addrId),
      cameraId_(cameraId),
      key_(mediaKey),
      ring_(kRing),
      slotLength_(kRing / kPiece, 0),
      reader_(std::move(mediaKey), LiteralMediaReader::Openers::kSpacedBy1000Ms) {}

LiteralP2PViewer::~LiteralP2PViewer() { stop(); }

bool LiteralP2PViewer::start() {
  fd_ = socket(AF_INET, SOCK_DGRAM, 0);
  if (fd_ < 0) return false;
  // Receives give up after 100 ms, so loop() gets to look at running_ even when no packet comes;
  // without this stop() could wait in join() forever.
  timeval wait{0, 100000};
  setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof local;
  // Port 0 lets the system choose one; getsockname() then tells which, because the registration
  // has to carry it.
  if (bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
      getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &len) != 0) {
    return false;
  }
  localPort_ = ntohs(local.sin_port);
  // Must be set before the thread starts, or loop() could see false and end at once.
  running_ = true;
  thread_ = std::thread([this] { loop(); });
  // Register on both server ports: index 0, address id, local port.
  std::string payload(1, '\0');
  append32(payload, addrId_);
  payload.push_back(static_cast<char>(localPort_ >> 8));
  payload.push_back(static_cast<char>(localPort_ & 0xFF));
  // The receive thread already runs and may change ownId_, which sendTo() writes into each packet.
  // These first packets carry the initial id, -1.
  std::lock_guard<std::mutex> guard(mutex_);
  sendTo(kRegister, 0, payload, serverHost_, serverPort_);
  sendTo(kRegister, 0, payload, serverHost_, static_cast<uint16_t>(serverPort_ + 1));
  return true;
}

void LiteralP2PViewer::stop() {
  running_ = false;
  // Join before close, so the receive thread never uses a closed descriptor. A second call, such
  // as the destructor's after an explicit stop(), finds nothing left to do.
  if (thread_.joinable()) thread_.join();
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

bool LiteralP2PViewer::registered() {
  std::lock_guard<std::mutex> guard(mutex_);
  return registered_;
}

bool LiteralP2PViewer::requestSent() {
  std::lock_guard<std::mutex> guard(mutex_);
  return requestSent_;
}

uint64_t LiteralP2PViewer::pieces() {
  std::lock_guard<std::mutex> guard(mutex_);
  return pieces_;
}

uint64_t LiteralP2PViewer::delivered() {
  std::lock_guard<std::mutex> guard(mutex_);
  return delivered_;
}

uint64_t LiteralP2PViewer::highestOffset() {
  std::lock_guard<std::mutex> guard(mutex_);
  return highest_;
}

// Returns a copy, the viewer's own faults first and the reader's after them.
std::vector<std::string> LiteralP2PViewer::faults() {
  std::lock_guard<std::mutex> guard(mutex_);
  std::vector<std::string> all = faults_;
  all.insert(all.end(), reader_.faults().begin(), reader_.faults().end());
  return all;
}

// Call with mutex_ held. Only the first 20 are kept, since a run of filler reports one fault for
// each byte.
void LiteralP2PViewer::fault(const std::string& what) {
  if (faults_.size() < 20) faults_.push_back(what);
}

// Call with mutex_ held, because it reads ownId_. An empty or unparsable address drops the packet
// silently.
void LiteralP2PViewer::sendTo(uint8_t type, int32_t target, const std::string& payload, const std::string& ip,
                              uint16_t port) {
  std::string packet(1, static_cast<char>(type));
  append32(packet, static_cast<uint32_t>(ownId_));
  append32(packet, static_cast<uint32_t>(target));
  packet += payload;
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  if (ip.empty() || inet_pton(AF_INET, ip.c_str(), &to.sin_addr) != 1) return;
  sendto(fd_, packet.data(), packet.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
}

void LiteralP2PViewer::connect(int32_t cameraPeerId, uint32_t cookie) {
  std::lock_guard<std::mutex> guard(mutex_);
  // The answers are matched against cameraPeer_ and the data against cookie_; the lock holds back
  // the receive thread until both are set.
  cameraPeer_ = cameraPeerId;
  cookie_ = cookie;
  std::string payload;
  append32(payload, static_cast<uint32_t>(cameraPeerId));
  sendTo(kConnect, 0, payload, serverHost_, serverPort_);
  sendTo(kConnect, 0, payload, serverHost_, serverPort_);
}

void LiteralP2PViewer::sendRequestLocked() {
  // Several packets can each supply the address, so requestSent_ limits them to one live request.
  // It is never reset: a later connect() on the same object sends no other.
  if (requestSent_ || cameraIp_.empty() || cameraPort_ == 0) return;
  std::string payload;
  append32(payload, 1);  // the live stream
  append32(payload, cookie_);
  sendTo(kRequest, cameraPeer_, payload, cameraIp_, cameraPort_);
  requestSent_ = true;
}

void LiteralP2PViewer::acknowledge() {
  std::lock_guard<std::mutex> guard(mutex_);
  std::string payload;
  append32(payload, cookie_);
  append32(payload, static_cast<uint32_t>(delivered_));
  append32(payload, 0);
  sendTo(kAck, cameraPeer_, payload, cameraIp_, cameraPort_);
}

void LiteralP2PViewer::loop() {
  std::vector<uint8_t> buf(20480);
  while (running_) {
    sockaddr_in from{};
    socklen_t len = sizeof from;
    ssize_t n = recvfrom(fd_, buf.data(), buf.size(), 0, reinterpret_cast<sockaddr*>(&from), &len);
    // A timeout or an error just leads back to the running_ test.
    if (n <= 0) continue;
    char ip[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &from.sin_addr, ip, sizeof ip);
    // Locked only after the receive returns, so the test thread's calls don't wait while the
    // socket is idle.
    std::lock_guard<std::mutex> guard(mutex_);
    onPacket(buf.data(), static_cast<size_t>(n), ip, ntohs(from.sin_port));
  }
}

void LiteralP2PViewer::onPacket(const uint8_t* p, size_t n, const std::string& ip, uint16_t port) {
  if (n < kHead) return;
  const int32_t sender = static_cast<int32_t>(be32(p + 1));
  const int32_t target = static_cast<int32_t>(be32(p + 5));
  switch (p[0]) {
    case kRegisterDone:
      // Registration went to two ports, so a second answer may come; the first one decides the id.
      if (n < kHead + 7 || registered_) return;
      // The server addresses its answer to the id it assigned. Set it before the keep-alive, which
      // already carries it.
      ownId_ = target;
      registered_ = true;
      sendTo(kKeepAlive, 0, "", serverHost_, serverPort_);  // once, as described
      return;
    case kPunchRequest: {
      // Payload: address at byte 9, port at 13, peer id at 15, so 9 + 10 = 19 bytes in all.
      if (n < kHead + 10) return;
      std::string report;
      append32(report, be32(p + 15));
      sendTo(kPunch, static_cast<int32_t>(be32(p + 15)), "", addressText(p + 9), be16(p + 13));
      sendTo(kPunchReport, 0, report, serverHost_, serverPort_);
      return;
    }
    case kPeerReady:
      if (n < kHead + 10 || static_cast<int32_t>(be32(p + 15)) != cameraPeer_) return;
      // Here the address comes from the payload; the next two cases take it from the datagram's
      // own source.
      cameraIp_ = addressText(p + 9);
      cameraPort_ = be16(p + 13);
      sendRequestLocked();
      return;
    case kReady:
      // Before connect() cameraPeer_ is 0, so a sender id of 0 would match without the second
      // test.
      if (sender != cameraPeer_ || cameraPeer_ == 0) return;
      cameraIp_ = ip;
      cameraPort_ = port;
      sendRequestLocked();
      return;
    case kPeerAddress:
      if (n < kHead + 4 || static_cast<int32_t>(be32(p + 9)) != cameraPeer_) return;
      cameraIp_ = ip;
      cameraPort_ = port;
      sendRequestLocked();
      return;
    case kData:
      // Cookie at byte 9, offset at 13, data from 17; at least one data byte is required.
      if (sender == cameraPeer_ && n > kHead + 8 && be32(p + 9) == cookie_) onData(p, n);
      return;
    default:
      return;
  }
}

void LiteralP2PViewer::onData(const uint8_t* p, size_t n) {
  const uint32_t offset = be32(p + 13);
  const uint8_t* data = p + kHead + 8;
  const size_t length = n - kHead - 8;
  ++pieces_;
  // A live stream travels in whole pieces: a short one would end it.
  if (length != kPiece) fault("a live piece of " + std::to_string(length) + " bytes at " + std::to_string(offset));
  // Counted before the checks below, so a piece that is then dropped still raises it, as it does
  // pieces_.
  highest_ = std::max<uint64_t>(highest_, uint64_t{offset} + length);
  if (offset < delivered_ || offset - delivered_ > kRing || length > kPiece) return;
  // For example offset 1382760 wraps to 2760 and lands in slot 2.
  const size_t slot = (offset % kRing) / kPiece;
  // A filled slot keeps its first copy; a repeated piece changes nothing.
  if (slotLength_[slot] == 0) {
    std::copy(data, data + length, ring_.begin() + offset % kRing);
    slotLength_[slot] = static_cast<uint32_t>(length);
  }
  // The piece at offset 0 alone delivers nothing; the next one delivers both.
  if (offset == 0 && !headerSeen_) {
    headerSeen_ = true;
    return;
  }
  reassemble();
}

void LiteralP2PViewer::reassemble() {
  for (;;) {
    const size_t slot = (delivered_ % kRing) / kPiece;
    const uint32_t len = slotLength_[slot];
    // A gap: delivery stops until the missing piece arrives, and later pieces wait in their slots.
    if (len == 0) return;
    buffer_.append(ring_.data() + delivered_ % kRing, len);
    // Frees the slot for the piece one ring length further on.
    slotLength_[slot] = 0;
    delivered_ += len;
    size_t pos = 0;
    // Needs a whole head and one data byte, so the subtraction in dataLength() cannot go below
    // zero.
    while (buffer_.size() - pos >= kLiveHead + 1) {
      const auto* h = reinterpret_cast<const uint8_t*>(buffer_.data()) + pos;
      const uint32_t camera = be32(h + 1);
      const uint32_t field = be32(h + 5);
      if (h[0] < 1 || h[0] > 3 || camera == 0 || field < 1 || field > kMaxLength) {
        // The buffer's end lies at stream offset delivered_: with 2760 delivered and 100 bytes
        // uncut, the byte in question is at 2660.
        fault("a byte between messages starts none (" + std::to_string(h[0]) + ") at stream offset " +
              std::to_string(delivered_ - (buffer_.size() - pos)));
        ++pos;
        continue;
      }
      bool uncuttable = false;
      const uint64_t data = dataLength(pos, &uncuttable);
      // Tested before the zero length, which alone means only that more bytes are needed. Moving
      // on one byte searches for the next head.
      if (uncuttable) {
        fault("a key unit whose length field is neither its payload size nor its ciphertext's");
        ++pos;
        continue;
      }
      if (data == 0 || buffer_.size() - pos < kLiveHead + data) break;
      // The video screen's P2P dispatch: the camera's messages only, data
      // from byte 9.
      if (camera == cameraId_) {
        const std::string body = buffer_.substr(pos + kLiveHead, data);
        if (h[0] == 1) {
          reader_.onStreamHeader(body);
        } else {
          reader_.onStreamData(body, h[0] == 2);
        }
      }
      pos += kLiveHead + data;
    }
    // Drops what was cut; an unfinished message stays at the front for the next piece to extend.
    buffer_.erase(0, pos);
  }
}

uint64_t LiteralP2PViewer::dataLength(size_t pos, bool* uncuttable) {
  const auto* h = reinterpret_cast<const uint8_t*>(buffer_.data()) + pos;
  const size_t have = buffer_.size() - pos - kLiveHead;
  const uint32_t field = be32(h + 5);
  if (h[0] == 1) {
    // The header block reads 708; a longer stream header is sent whole:
    // the description and the two extradata it announces.
    if (have < 27) return 0;
    // With extradata of 150 and 20 bytes the whole is 589 + 170 = 759, which wins over a field of
    // 708; with 40 and 5 it is 634 and the field wins.
    const uint64_t whole = kDescription + be16(h + kLiveHead + 23) + be16(h + kLiveHead + 25);
    return std::max<uint64_t>(field, whole);
  }
  if (h[0] == 3) return field;
  // A key unit is one record from a zero IV: its first block gives the
  // record's size, and with it the ciphertext's length (whole blocks). The
  // field holds either that size or that length.
  if (have < 16) return 0;
  unsigned char zero[16] = {};
  const std::string first = decryptBlocks(key_, std::string(reinterpret_cast<const char*>(h + kLiveHead), 16), zero);
  if (first.size() != 16 || (static_cast<uint8_t>(first[0]) & 0x80) == 0) {
    *uncuttable = true;
    return 0;
  }
  const uint32_t size = be32(reinterpret_cast<const uint8_t*>(first.data()) + 5);
  // The size leaves out the record's 9-byte head: 1000 + 9 = 1009 bytes round up to 1024. Both
  // 1000 and 1024 are then accepted in the field, and 1024 is what gets cut.
  const uint64_t cipher = (uint64_t{size} + 9 + 15) / 16 * 16;
  if (field != size && field != cipher) *uncuttable = true;
  return cipher;
}

}  // namespace literalviewer
