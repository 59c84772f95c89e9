/*
 * Sorts incoming LAN datagrams into two paths: detections go through addOrRefreshLanDevice into
 * the registry, while pairing messages advance a small state machine and are answered over the
 * gateway link. runLanAgeing must be called regularly, since nothing else here removes silent
 * devices. The registry, the pairing state and the picture each have their own lock, and the
 * getters return copies, so callers hold no reference into shared data.
 */
#include "core/session/AccountData.h"

#include <chrono>
#include <utility>

#include "cocos2d.h"
#include "core/base/JsonFields.h"
#include "core/base/JsonText.h"
#include "core/base/ScopedLock.h"
#include "core/lan/LanDatagram.h"
#include "core/link/GatewayLinkPort.h"

using jsonfields::getBool;
using jsonfields::getInt;
using jsonfields::getText;

// Devices seen on the LAN: the registry their detection datagrams fill and
// age, the pairing state, and the newest snapshot picture.

namespace {

// LAN detection names and the kinds they stand for.
int lanKindOf(const std::string& name) {
  // Names are compared whole, so "quillmarsh_camera-ring" cannot be taken for the plain
  // "quillmarsh_camera".
  if (name == "quillmarsh_camera-mode_3") return kLanDeviceCameraMode3;
  if (name == "quillmarsh_camera-ring") return kLanDeviceCameraRing;
  if (name == "quillmarsh_appletv") return kLanDeviceAppleTv;
  if (name == "quillmarsh_googletv") return kLanDeviceGoogleTv;
  if (name == "quillmarsh_camera") return kLanDevicePcCamera;
  return kLanDeviceUnknown;
}

// A camera's own hotspot address: its detection datagrams describe the
// set-up network, not a camera reachable on this LAN.
const char* const kIgnoredLanAddress = "192.168.43.1";

// Registry ageing: fresh for 7 s after the last datagram, gone after 10 s
// (the pass runs once a second, so 7-8 s and 10-11 s in practice).
constexpr int64_t kLanFreshMs = 7000;
constexpr int64_t kLanRemoveMs = 10000;

}  // namespace

// System time can step backwards; runLanAgeing therefore has to cope with a negative age.
int64_t AccountData::nowMs() {
  if (clock_) return clock_();
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// An empty function brings the system clock back, because nowMs tests clock_ before calling it.
void AccountData::setClockForTest(std::function<int64_t()> nowMs) { clock_ = std::move(nowMs); }

void AccountData::parseLanDatagram(uint8_t cmd, uint8_t type, const std::string& payload,
                                   const std::string& address) {
  // Detections (cmd 2) pass at any time; the other commands count only while pairing mode is on.
  if (!lanPairingMode_.load() && cmd != 2) return;
  if (payload.empty()) return;
  GatewayLinkPort* link = GatewayLinkPort::get();
  // Drops datagrams that carry this device's own address, which would otherwise list it as its own
  // neighbour.
  if (address == link->getLocalIp()) return;
  Json::Value v = stringToJsonObject(payload);
  if (v.isNull()) return;

  if (cmd == 2) {
    if (type != 3 || address == kIgnoredLanAddress) return;
    LanDeviceInfo info;
    info.address = address;
    info.publickey = getText(v, "publickey");
    info.association = getBool(v, "association") ? 1 : 0;
    info.serial_number = getText(v, "serial_number");
    info.kind = lanKindOf(getText(v, "name"));
    if (info.kind == kLanDeviceUnknown) return;
    addOrRefreshLanDevice(std::move(info));
    return;
  }
  if (type != 2 || !jsonfields::isStatusOk(v)) return;
  if (cmd == 1) {
    {
      // Test and change share one lock, so when a reply arrives twice only the first moves 1 to 2
      // and sends the confirmations. The lock is released before sending.
      ScopedLock guard(pairingLock_);
      if (lanPairingState_ != 1) return;
      lanPairingState_ = 2;
    }
    for (int i = 0; i < 3; ++i) link->sendLanMessage(1, 2, LanDatagram::kModePlain, "{}", address);
    return;
  }
  if (cmd == 4) link->sendLanMessage(4, 2, LanDatagram::kModePlain, "{}", address);
}

void AccountData::addOrRefreshLanDevice(LanDeviceInfo info) {
  info.last_seen = nowMs();
  info.fresh = true;
  ScopedLock guard(lanLock_);
  for (LanDeviceInfo& entry : lanDevices_) {
    // The serial number identifies a device when the datagram has one; otherwise the address does.
    // A known serial arriving from a new address thus updates its entry instead of adding a
    // second.
    bool same = info.serial_number.empty() ? entry.address == info.address
                                           : entry.serial_number == info.serial_number;
    if (!same) continue;
    // A device whose address changed (DHCP) must be reached at the new one.
    entry = std::move(info);
    // info has been moved from, so the loop must not compare it again.
    return;
  }
  lanDevices_.push_back(std::move(info));
}

void AccountData::runLanAgeing() {
  int64_t now = nowMs();
  ScopedLock guard(lanLock_);
  for (auto it = lanDevices_.begin(); it != lanDevices_.end();) {
    int64_t d = now - it->last_seen;
    // A negative age means the clock went back; the entry then counts as expired.
    bool old = d < 0;
    if (it->fresh) {
      // Removal takes two passes: an entry found fresh at 12 s only loses the flag here, and the
      // next pass erases it unless a datagram renews it.
      if (old || d > kLanFreshMs) it->fresh = false;
      ++it;
    } else if (old || d > kLanRemoveMs) {
      it = lanDevices_.erase(it);
    } else {
      ++it;
    }
  }
}

LanDeviceInfo AccountData::getLanDeviceByAddress(const std::string& address) {
  ScopedLock guard(lanLock_);
  for (const LanDeviceInfo& entry : lanDevices_) {
    if (entry.address == address) return entry;
  }
  // A default record stands for "not found".
  return LanDeviceInfo();
}

LanDeviceInfo AccountData::getLanDeviceBySerial(const std::string& serial) {
  ScopedLock guard(lanLock_);
  for (const LanDeviceInfo& entry : lanDevices_) {
    if (entry.serial_number == serial) return entry;
  }
  return LanDeviceInfo();
}

std::list<LanDeviceInfo> AccountData::getLanDeviceList() {
  ScopedLock guard(lanLock_);
  return lanDevices_;
}

void AccountData::setLanPairingMode(bool on) { lanPairingMode_.store(on); }

int AccountData::getLanPairingState() {
  ScopedLock guard(pairingLock_);
  return lanPairingState_;
}

// State 1 arms the exchange: parseLanDatagram moves to 2 only from there.
void AccountData::setLanPairingState(int state) {
  ScopedLock guard(pairingLock_);
  lanPairingState_ = state;
}

// --- Detection picture ---------------------------------------------------------------------------

bool AccountData::setSnapshotData(const unsigned char* bytes, size_t length, uint32_t width,
                                  uint32_t height) {
  // Readers size their copies from the dimensions: they must agree.
  uint64_t expected = static_cast<uint64_t>(width) * height * 4;
  // The product is formed in 64 bits: 65536 x 65536 would wrap to 0 in 32. A 0 x 0 picture of
  // length 0 passes, even with a null pointer, and clears the stored one.
  if (expected != length || (length > 0 && !bytes)) {
    cocos2d::log("snapshot refused: %zu bytes for %ux%u", length, width, height);
    return false;
  }
  ScopedLock guard(pictureLock_);
  picture_.assign(reinterpret_cast<const char*>(bytes), length);
  pictureWidth_ = width;
  pictureHeight_ = height;
  return true;
}

std::string AccountData::getSnapshotData(uint32_t& width, uint32_t& height) {
  // Size and bytes are read under one lock, so they belong to the same picture.
  ScopedLock guard(pictureLock_);
  width = pictureWidth_;
  height = pictureHeight_;
  return picture_;
}
