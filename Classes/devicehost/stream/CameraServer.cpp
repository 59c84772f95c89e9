/*
 * Fans the encoder's pictures and audio frames out to the slots and lets each reader take packets
 * from its own. A slot must exist and a reader be attached before it reads with its client id; a
 * changed id tells a displaced reader that it has lost the slot. Each push stores into the slots
 * first and then moves a counter that waiting readers watch. Hooks are copied under their lock and
 * called after it is released.
 */
#include "devicehost/stream/CameraServer.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "cocos2d.h"
#include "core/base/ScopedLock.h"
#include "core/media/LiveTrace.h"

namespace {

int64_t monotonicUs() {
  using namespace std::chrono;
  return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

// A start code is a 0x01 after two or more zero bytes; it begins at most
// three zeros back (a longer run carries a trailing zero of the NAL before).
bool nextStartCode(const uint8_t* unit, size_t n, size_t from, size_t* start, size_t* length) {
  // Zeros before from are not counted, so a search should begin at a NAL boundary.
  size_t zeros = 0;
  for (size_t i = from; i < n; ++i) {
    if (unit[i] == 0) {
      ++zeros;
      continue;
    }
    if (unit[i] == 1 && zeros >= 2) {
      // For 00 00 00 00 01 the count is 4 but run is 3: the start code is taken as 4 bytes long
      // and the first zero stays with the NAL before.
      size_t run = zeros > 3 ? 3 : zeros;
      *start = i - run;
      *length = run + 1;
      return true;
    }
    zeros = 0;
  }
  return false;
}

}  // namespace

CameraServer* CameraServer::getInstance(int, int bitrateCap, void*, int) {
  // Allocated once and never deleted, so threads still running at process exit keep valid buffers.
  static CameraServer* instance = new CameraServer(bitrateCap);
  return instance;
}

CameraServer::CameraServer(int bitrateCap) : bitrateCap_(bitrateCap) {}

CameraServer::~CameraServer() {
  // Slots 0..2 are read without the table lock, so readers must have finished before this runs.
  for (auto& slot : slots_) delete slot.exchange(nullptr);
}

void CameraServer::setHooks(Hooks hooks) {
  ScopedLock guard(hooksLock_);
  hooks_ = std::move(hooks);
}

int64_t CameraServer::now() {
  std::function<int64_t()> clock;
  {
    ScopedLock guard(hooksLock_);
    clock = hooks_.nowUs;
  }
  return clock ? clock() : monotonicUs();
}

int CameraServer::createSlot(int index, size_t capacity, bool adaptive) {
  ScopedLock guard(tableLock_);
  // An existing slot is kept as it is, whatever capacity or adaptive now say.
  if (slots_[index].load()) return index;
  auto* slot = new StreamBuffer(index, capacity, adaptive);
  if (!slot->valid()) {
    cocos2d::log("slot %d: cannot allocate %zu bytes", index, capacity);
    delete slot;
    return -1;
  }
  slots_[index] = slot;
  return index;
}

int CameraServer::createRecorderSlot() {
  return createSlot(kRecorderSlot, kRecorderCapacity, true);
}

int CameraServer::createRelaySlot() { return createSlot(kRelaySlot, kReaderCapacity, true); }

int CameraServer::attachFixed(int index) {
  // Read before the table lock is taken, so the clock hook never runs under it.
  int64_t t = now();
  ScopedLock guard(tableLock_);
  StreamBuffer* slot = slots_[index];
  if (!slot) return -1;
  int id = nextClientId_++;
  slot->attach(id, t);
  return id;
}

int CameraServer::attachRecorder() { return attachFixed(kRecorderSlot); }

int CameraServer::attachRelay() { return withKeyFrame(attachFixed(kRelaySlot)); }

int CameraServer::addClient(int* slotIndex) { return withKeyFrame(addReader(slotIndex)); }

// Runs after the attaching call has released the table lock, so the key-frame hook is not called
// under it. Ids start at 1; -1 means no slot was given and no key frame is asked for.
int CameraServer::withKeyFrame(int clientId) {
  if (clientId > 0) requestKeyFrame();
  return clientId;
}

void CameraServer::requestKeyFrame() {
  std::function<void()> request;
  {
    ScopedLock guard(hooksLock_);
    request = hooks_.requestKeyFrame;
  }
  if (request) request();
}

int CameraServer::addReader(int* slotIndex) {
  int64_t t = now();
  ScopedLock guard(tableLock_);
  // Takes the first slot that is missing or has client id 0. A missing one is allocated here, on
  // demand.
  for (int i = 2; i < kSlots; ++i) {
    StreamBuffer* slot = slots_[i];
    if (!slot) {
      slot = new StreamBuffer(i, kReaderCapacity, false);
      if (!slot->valid()) {
        delete slot;
        return -1;
      }
      slots_[i] = slot;
    } else if (slot->clientId() != 0) {
      continue;
    }
    int id = nextClientId_++;
    slot->attach(id, t);
    *slotIndex = i;
    return id;
  }
  // Every reader slot is busy: the newest reader wins slot 5.
  int id = nextClientId_++;
  // Not null here: the loop above would have filled an empty entry and returned.
  slots_[kSlots - 1].load()->attach(id, t);
  *slotIndex = kSlots - 1;
  return id;
}

// The caller holds the table lock. Only for slots 3..5, whose readers also hold it while they
// read; deleting a lower slot could free it under a reader.
void CameraServer::destroySlot(int index) { delete slots_[index].exchange(nullptr); }

void CameraServer::removeClient(int slotIndex, int clientId) {
  if (slotIndex < 0 || slotIndex >= kSlots) return;
  ScopedLock guard(tableLock_);
  StreamBuffer* slot = slots_[slotIndex];
  // The id check keeps a reader that lost slot 5 to a newcomer from removing that newcomer when it
  // leaves.
  if (!slot || slot->clientId() != clientId) return;
  if (slotIndex <= 2) {
    // Emptied in place rather than deleted, since getData uses slots 0..2 without the table lock.
    slot->reset(slotIndex == kRelaySlot);
  } else {
    destroySlot(slotIndex);
  }
}

void CameraServer::resetBuffers() {
  ScopedLock guard(tableLock_);
  for (int i = 0; i < kSlots; ++i) {
    StreamBuffer* slot = slots_[i];
    if (!slot) continue;
    if (i <= 2) {
      slot->reset(i == kRelaySlot);
    } else {
      destroySlot(i);
    }
  }
}

// Looks for an SPS right after a 4-byte start code: 0x67 and 0x27 both have NAL type 7 in their
// low five bits. A picture without an SPS in front is therefore not a key frame here, even if it
// is an IDR.
bool CameraServer::isKeyFrame(const uint8_t* unit, size_t n) {
  return n >= 5 && unit[0] == 0 && (unit[4] == 0x67 || unit[4] == 0x27);
}

bool CameraServer::findParameterSets(const uint8_t* unit, size_t n, std::string* sps,
                                     std::string* pps) {
  // Takes the first NAL as SPS and the second as PPS by position, without checking their types. A
  // third start code must follow, or the result is false and both strings are untouched. With
  // start codes at 0, 14 and 22, each 4 bytes long, the SPS is bytes 4..13 and the PPS 18..21.
  size_t e, eLength, f, fLength;
  if (!nextStartCode(unit, n, 4, &e, &eLength)) return false;
  if (!nextStartCode(unit, n, e + eLength, &f, &fLength)) return false;
  const char* p = reinterpret_cast<const char*>(unit);
  sps->assign(p + 4, e - 4);
  // The PPS starts after the start code actually present (3 or 4 bytes).
  pps->assign(p + e + eLength, f - e - eLength);
  return true;
}

void CameraServer::pushVideo(const uint8_t* unit, size_t n) {
  if (!unit || n == 0) return;
  LiveTrace::unit(LiveTrace::Stage::kEncoded, unit, n);
  bool key = isKeyFrame(unit, n);
  std::string sps, pps;
  if (key) findParameterSets(unit, n, &sps, &pps);
  int64_t t = now();
  lastPictureUs_.store(t);
  {
    // Held across all slots so that none of 3..5 is deleted during the write; every slot gets the
    // same time t.
    ScopedLock guard(tableLock_);
    for (auto& entry : slots_) {
      if (StreamBuffer* slot = entry.load()) slot->pushVideo(unit, n, key, sps, pps, t);
    }
  }
  // Comes after the slots are written and the table lock is free, so a woken reader finds the
  // packet and can take that lock.
  notifyPushed();
}

bool CameraServer::hasPictureWithin(int64_t windowUs) {
  const int64_t last = lastPictureUs_.load();
  // kNever is tested first because subtracting INT64_MIN from the clock would overflow.
  return last != kNever && now() - last <= windowUs;
}

void CameraServer::pushAudio(const uint8_t* frame, size_t n) {
  if (!frame || n == 0) return;
  int64_t t = now();
  {
    ScopedLock guard(tableLock_);
    for (auto& entry : slots_) {
      if (StreamBuffer* slot = entry.load()) slot->pushAudio(frame, n, t);
    }
  }
  notifyPushed();
}

void CameraServer::notifyPushed() {
  {
    // Counting under the mutex closes the gap between a waiter's test and its sleep, where a
    // wake-up would otherwise be lost.
    std::lock_guard<std::mutex> guard(pushMutex_);
    ++pushes_;
  }
  // Readers of different slots share this condition, so all must wake.
  pushed_.notify_all();
}

uint64_t CameraServer::pushCount() {
  std::lock_guard<std::mutex> guard(pushMutex_);
  return pushes_;
}

// A push between the caller's look and this wait has moved the count: no
// wait then.
bool CameraServer::waitForPush(uint64_t seen, int waitMs) {
  std::unique_lock<std::mutex> lock(pushMutex_);
  return pushed_.wait_for(lock, std::chrono::milliseconds(waitMs), [&] { return pushes_ != seen; });
}

int CameraServer::getDataWaiting(int slotIndex, int clientId, MediaPacketHeader* header, uint8_t* payload,
                                 size_t capacity, int waitMs) {
  // The count is taken before the read. Taken after it, a push landing in between would go
  // unnoticed and the reader would sleep with a packet queued.
  const uint64_t seen = pushCount();
  int got = getData(slotIndex, clientId, header, payload, capacity);
  if (got != 0 || waitMs <= 0 || !waitForPush(seen, waitMs)) return got;
  // There is no second wait: whatever this read gives is returned, 0 included.
  return getData(slotIndex, clientId, header, payload, capacity);
}

int CameraServer::waitForStreamHeader(int slotIndex, uint8_t* out, size_t capacity, int limitMs,
                                      const std::function<bool()>& keepWaiting) {
  // The limit runs on the steady clock, not on the clock hook.
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  for (;;) {
    const uint64_t seen = pushCount();
    int length = getStreamHeader(slotIndex, out, capacity);
    // A missing slot or too small a buffer (-1) ends the wait at once, like a header does.
    if (length != 0) return length;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    // Short waits: a stop is seen within one of them.
    if (left.count() <= 0 || !keepWaiting()) return 0;
    // With a limit of 250 ms and no push, the waits are about 100, 100 and 50 ms.
    waitForPush(seen, static_cast<int>(std::min<int64_t>(left.count(), kHeaderWaitSliceMs)));
  }
}

int CameraServer::getData(int slotIndex, int clientId, MediaPacketHeader* header,
                          uint8_t* payload, size_t capacity) {
  if (slotIndex < 0 || slotIndex >= kSlots) return -1;
  int64_t t = now();
  StreamBuffer::Adaptation adaptation;
  StreamBuffer::ReadResult result;
  // Slots 0..2 are not deleted while the server lives, so their readers skip the table lock and do
  // not hold up the writers or each other with it.
  if (slotIndex <= 2) {
    StreamBuffer* slot = slots_[slotIndex];
    if (!slot) return -1;
    result = slot->read(clientId, header, payload, capacity, t, bitrateCap_, kBitrateFloor,
                        &adaptation);
  } else {
    // Held through the whole read, because removeClient or resetBuffers could otherwise delete the
    // slot midway.
    ScopedLock guard(tableLock_);
    StreamBuffer* slot = slots_[slotIndex];
    if (!slot) return -1;
    result = slot->read(clientId, header, payload, capacity, t, bitrateCap_, kBitrateFloor,
                        &adaptation);
  }
  // Acted on only now, with no table lock held, whether or not the read delivered a packet.
  if (adaptation.restart) {
    std::function<void(int)> restart;
    {
      ScopedLock guard(hooksLock_);
      restart = hooks_.restartEncoder;
    }
    if (restart) restart(adaptation.bitrate);
  }
  if (result == StreamBuffer::kGone) return -1;
  if (result == StreamBuffer::kDelivered) return 1;
  return 0;
}

int CameraServer::getStreamHeader(int slotIndex, uint8_t* out, size_t capacity) {
  if (slotIndex < 0 || slotIndex >= kSlots) return -1;
  // Stay 0 x 0 without a size hook, which is called before the table lock is taken.
  uint16_t width = 0, height = 0;
  {
    std::function<void(uint16_t*, uint16_t*)> size;
    {
      ScopedLock guard(hooksLock_);
      size = hooks_.captureSize;
    }
    if (size) size(&width, &height);
  }
  ScopedLock guard(tableLock_);
  StreamBuffer* slot = slots_[slotIndex];
  if (!slot) return -1;
  std::string header = slot->streamHeader(width, height);
  if (header.size() > capacity) {
    cocos2d::log("stream header of %zu bytes exceeds buffer %zu", header.size(), capacity);
    return -1;
  }
  memcpy(out, header.data(), header.size());
  // An empty header gives 0, which waitForStreamHeader takes as not there yet.
  return static_cast<int>(header.size());
}
