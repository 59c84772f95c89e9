/*
 * Plays a list of recorded clips as one sequence of records, and fetches single key frames for
 * previews and thumbnails. setClipList fills clips_, startPlay picks the position, and the caller
 * then polls readFrame, which moves to the next clip and starts fetchers ahead of need. Each clip
 * entry and thumbnail_ hold one counted reference to their fetcher. Keys must be set before a
 * fetcher is created, because they are passed to it at that point.
 */
#include "player/recorded/NetCameraEventsV3.h"

#include <cstring>

#include "core/media/MediaPacketHeader.h"
#include "player/recorded/NetCameraFileOtherClient.h"
#include "player/recorded/NetCameraFileService.h"
#include "player/recorded/SecretWipe.h"

namespace {

// A preview or thumbnail may name one second past the index's last entry
// (a clip's full minute and ten): the fetcher then takes the last key frame
// the file indexes.
constexpr int kMaxKeyFrameIndex = static_cast<int>(t_VideoHeader::kIndexEntries);

}  // namespace

NetCameraEventsV3* NetCameraEventsV3::getInstance() {
  // Never destroyed: fetchers and pool workers may still be winding down
  // while the process ends.
  static NetCameraEventsV3* engine = new NetCameraEventsV3();
  return engine;
}

NetCameraEventsV3::NetCameraEventsV3() {
  factory_ = [](const std::string& host, const std::string& path, int ownAddrId,
                const std::string& headerKey, const std::string& mediaKey, int startIndex,
                int fastSec, bool isp2p) {
    return NetCameraFileV3::create(host, path, ownAddrId, headerKey, mediaKey, startIndex, fastSec,
                                   isp2p);
  };
  // An engine made beside the process-wide one (tests, benchmarks) hands
  // the fetchers back to it when it goes.
  previousRequester_ = NetCameraFileService::requester();
  previousFileRemoved_ = NetCameraFileOtherClient::fileRemovedHandler();
  // From here on, fetchers that ask NetCameraFileService for a requester get this engine's pool.
  NetCameraFileService::setRequester(&pool_);
  NetCameraFileOtherClient::setFileRemovedHandler([this] { setFileRemoved(true); });
}

NetCameraEventsV3::~NetCameraEventsV3() {
  reset();
  // Restored only if this pool is still installed, so a requester set later by someone else is
  // left in place.
  if (NetCameraFileService::requester() == &pool_) NetCameraFileService::setRequester(previousRequester_);
  NetCameraFileOtherClient::setFileRemovedHandler(previousFileRemoved_);
}

void NetCameraEventsV3::setKeys(const std::string& headerKey, const std::string& mediaKey) {
  // The old keys are wiped before the assignment, which may move to a new buffer and leave the old
  // one unreachable.
  wipeSecret(headerKey_);
  wipeSecret(mediaKey_);
  headerKey_ = headerKey;
  mediaKey_ = mediaKey;
}

// Clip numbers count from 1, so clip 1 is clips_[0]; -1 means that none is selected, and null is
// returned for it.
NetCameraEventsV3::CameraEvent* NetCameraEventsV3::currentEntry() {
  if (current_ < 1 || current_ > static_cast<int>(clips_.size())) return nullptr;
  return &clips_[current_ - 1];
}

void NetCameraEventsV3::clearClips() {
  std::vector<CameraEvent> gone;
  // clips_ is already empty while the fetchers are stopped, so code reached from stop cannot find
  // an entry that is being released. Each release pairs with the retain in createFetcher.
  gone.swap(clips_);
  for (CameraEvent& e : gone) {
    if (!e.fetcher) continue;
    e.fetcher->stop();
    e.fetcher->release();
  }
}

void NetCameraEventsV3::setClipList(std::vector<RecordedClip> clips) {
  // An entry keeps its fetcher only when its file is the same: a changed
  // middle clip must not be played from the old file's fetcher.
  bool same = !clips.empty() && clips.size() == clips_.size();
  for (size_t i = 0; same && i < clips.size(); ++i)
    same = clips[i].path == clips_[i].path && clips[i].host == clips_[i].host;
  // The same list keeps the fetchers, the selected clip and the start indexes. An empty list never
  // counts as the same, so passing one clears everything.
  if (same) return;
  clearClips();
  pool_.clearRequests();
  current_ = -1;
  for (const RecordedClip& c : clips) {
    CameraEvent e;
    e.path = c.path;
    e.host = c.host;
    clips_.push_back(std::move(e));
  }
}

bool NetCameraEventsV3::createFetcher(CameraEvent& e, int fastSec, DataCallback callback) {
  NetCameraFileV3* f = factory_ ? factory_(e.host, e.path, ownAddrId_, headerKey_, mediaKey_,
                                            e.startIndex, fastSec, isp2p_)
                                 : nullptr;
  if (!f) return false;
  f->retain();
  // The entry holds the fetcher before start is called, so code that runs inside start can already
  // reach it through the entry.
  e.fetcher = f;
  f->start(e.startIndex, fastSec, std::move(callback));
  return true;
}

void NetCameraEventsV3::startPlay(int ownAddrId, int clipNumber, int startIndex, int timelapseStep,
                                  bool isp2p) {
  running_ = true;
  playing_ = true;
  for (CameraEvent& e : clips_) {
    e.startIndex = 0;
    e.retries = 0;
    if (e.fetcher) e.fetcher->stop();
  }
  ownAddrId_ = ownAddrId;
  isp2p_ = isp2p;
  step_ = timelapseStep;
  delivered_ = 0;
  lookAheadLimit_ = 2;
  playState_ = timelapseStep != 0 ? kTimelapse : kNormal;
  // A number outside the list leaves current_ as it was: the clip selected earlier is played, from
  // index 0.
  if (clipNumber >= 1 && clipNumber <= static_cast<int>(clips_.size())) {
    current_ = clipNumber;
    clips_[current_ - 1].startIndex = startIndex;
  }
  prefetch(0);
}

// In normal play only the clip k places after the current one is looked at; in timelapse k is
// ignored and the whole window is kept going. With current_ 3, step_ 0 and k 1, walk 0 is skipped
// and walk 1 gives i = 3, the fourth clip. Preview sets the limit to 0, so nothing is fetched
// ahead.
void NetCameraEventsV3::prefetch(int k) {
  if (current_ < 1) return;
  for (int walk = 0; walk < lookAheadLimit_; ++walk) {
    size_t i = static_cast<size_t>(current_ - 1 + walk);
    if (i >= clips_.size()) return;
    if (step_ == 0 && walk != k) continue;
    CameraEvent& e = clips_[i];
    if (!e.fetcher) {
      createFetcher(e, step_, nullptr);
    } else if (step_ != 0 && e.fetcher->getState() == NetCameraFileV3::kComplete) {
      // A finished timelapse clip keeps its key frames for the reader.
    } else if (!e.fetcher->isActive()) {
      e.fetcher->start(e.startIndex, step_, nullptr);
    }
    if (step_ == 0) return;
  }
}

bool NetCameraEventsV3::nextClip() {
  if (CameraEvent* e = currentEntry(); e && e->fetcher) e->fetcher->stop();
  // Zero makes the next record count as the first of its clip, so onFirstRecord runs again with
  // the new clip's header and time base.
  delivered_ = 0;
  if (current_ < 1 || current_ >= static_cast<int>(clips_.size())) return false;
  current_ += 1;
  prefetch(0);
  return true;
}

void NetCameraEventsV3::onFirstRecord(const std::string& record) {
  MediaPacketHeader h;
  // readFrame has already checked that the record is long enough for a header.
  MediaPacketHeader::readWire(reinterpret_cast<const uint8_t*>(record.data()), &h);
  baseTime_ = h.time;
  CameraEvent* e = currentEntry();
  t_VideoHeader header{};
  std::memset(&header, 0, sizeof header);
  std::string video, audio;
  if (e && e->fetcher) {
    header = e->fetcher->header();
    video = e->fetcher->videoExtradata();
    audio = e->fetcher->audioExtradata();
  }
  indexCount_ = header.indexCount;
  timeUnit_ = header.timeScale;
  if (!headerCallback_ || !e) return;
  CameraEvent copy = *e;
  // The copy carries no counted reference, so the callback must not be given a pointer that the
  // engine may release.
  copy.fetcher = nullptr;
  // Where the records really begin: a clip's time is told from this.
  if (e->fetcher) copy.startIndex = e->fetcher->firstIndex();
  // A copy: the callback may replace the engine's callback or clip list.
  HeaderCallback cb = headerCallback_;
  cb(copy, header, video, audio);
}

int NetCameraEventsV3::readFrame(std::string* out) {
  // Clips without a usable fetcher are skipped within one call, and the bound ends the search: 3
  // clips allow 5 passes.
  for (int guard = 0; guard <= static_cast<int>(clips_.size()) + 1; ++guard) {
    if (!running_ || playState_ == kPreviewing || clips_.empty()) return kNothing;
    CameraEvent* e = currentEntry();
    if (!e) return kNothing;
    if (!e->fetcher) {
      if (!nextClip()) return kNothing;
      continue;
    }
    int r = e->fetcher->readRecord(out);
    if (r == NetCameraFileV3::kRecord) {
      // A record too short for its own header is dropped, not read past.
      if (out->size() < MediaPacketHeader::kSize) {
        out->clear();
        return kNoData;
      }
      if (delivered_ == 0) onFirstRecord(*out);
      delivered_ += 1;
      if (step_ != 0) {
        // Run for every timelapse record, so a fetcher in the window that went idle before
        // completing is started again.
        prefetch(0);
      } else if (timeUnit_ != 0) {
        MediaPacketHeader h;
        MediaPacketHeader::readWire(reinterpret_cast<const uint8_t*>(out->data()), &h);
        // With timeUnit_ 1000, baseTime_ 5000 and a record time of 55000, 50 index units have been
        // played; an indexCount_ of 70 leaves 20 to compare with kLookAheadSeconds.
        uint32_t played = (h.time - baseTime_) / timeUnit_;
        if (static_cast<uint32_t>(indexCount_ - played) < kLookAheadSeconds) prefetch(1);
      }
      return kRecord;
    }
    const bool timedOut = r == NetCameraFileV3::kHeaderTimedOut || r == NetCameraFileV3::kMediaTimedOut;
    // One retry per clip, resumed from the offset reached rather than from the clip's start.
    // retries returns to 0 only in startPlay and stop, so a second timeout moves on to the next
    // clip.
    if (timedOut && e->retries < 1) {
      int offset = e->fetcher->getOffset();
      e->retries += 1;
      e->fetcher->stop();
      e->fetcher->start(offset, step_, nullptr);
      return kNoData;
    }
    if (timedOut || r == NetCameraFileV3::kInactive || r == NetCameraFileV3::kFinished) {
      if (!nextClip()) return kEnded;
      continue;
    }
    // Other results go to the caller unchanged, and the current clip stays selected.
    return r;
  }
  return kEnded;
}

// Only sets the position and starts no fetch. clipNumber must lie between 1 and the size of the
// list, which preview checks before it calls.
void NetCameraEventsV3::selectClip(int clipNumber, int index) {
  current_ = clipNumber;
  clips_[current_ - 1].startIndex = index;
}

void NetCameraEventsV3::preview(std::vector<RecordedClip> clips, int ownAddrId,
                                const std::string& host, const std::string& path, int clipNumber,
                                int index, DataCallback callback, bool isp2p) {
  if (index < 0 || index > kMaxKeyFrameIndex) return;
  // Tested before any state changes, so a preview refused for a busy queue leaves the current play
  // as it was.
  if (pool_.waiting() > kMaxQueuedForPreview) return;
  ownAddrId_ = ownAddrId;
  isp2p_ = isp2p;
  running_ = true;
  playing_ = true;
  step_ = 0;
  lookAheadLimit_ = 0;
  // In this state readFrame returns kNothing; the key frame reaches the caller through the
  // callback alone.
  playState_ = kPreviewing;
  // A repeated request for the same frame keeps the first fetch, and the new callback is
  // discarded.
  if (CameraEvent* e = currentEntry();
      e && e->fetcher && e->path == path && e->startIndex == index && e->fetcher->isActive())
    return;  // that key frame is already on its way
  setClipList(std::move(clips));
  if (clipNumber < 1 || clipNumber > static_cast<int>(clips_.size())) return;
  selectClip(clipNumber, index);
  CameraEvent& e = clips_[current_ - 1];
  // An unchanged clip list kept its fetcher, so moving to another index of the same file needs
  // only a new start.
  if (e.fetcher) {
    e.fetcher->start(index, NetCameraFileV3::kPreview, std::move(callback));
    return;
  }
  // The arguments replace what the list gave for this entry, and a later setClipList compares
  // against these values.
  e.host = host;
  e.path = path;
  createFetcher(e, NetCameraFileV3::kPreview, std::move(callback));
}

bool NetCameraEventsV3::fetchThumbnail(int ownAddrId, const std::string& host,
                                       const std::string& path, int index, DataCallback callback,
                                       bool isp2p) {
  if (index < 0 || index > kMaxKeyFrameIndex) return false;
  running_ = true;
  // A thumbnail under way refuses a new one until it has been quiet for kThumbnailStaleSeconds;
  // after that it may be replaced.
  if (thumbnail_ && thumbnail_->isActive() && !thumbnail_->quietFor(kThumbnailStaleSeconds)) return false;
  if (thumbnail_ && thumbnail_->path() == path && thumbnail_->url() == host + path &&
      thumbnail_->startIndex() == index) {
    thumbnail_->start(index, NetCameraFileV3::kThumbnail, std::move(callback));
    return true;
  }
  if (thumbnail_) {
    thumbnail_->stop();
    thumbnail_->release();
    thumbnail_ = nullptr;
  }
  ownAddrId_ = ownAddrId;
  isp2p_ = isp2p;
  NetCameraFileV3* f = factory_ ? factory_(host, path, ownAddrId_, headerKey_, mediaKey_, index,
                                            NetCameraFileV3::kThumbnail, isp2p_)
                                 : nullptr;
  if (!f) return false;
  f->retain();
  // Held apart from clips_, so a new clip list or stop does not release it; it lasts until another
  // thumbnail replaces it or reset runs.
  thumbnail_ = f;
  f->start(index, NetCameraFileV3::kThumbnail, std::move(callback));
  return true;
}

// Clips, fetchers, keys and the selected clip are kept, so startPlay can follow without a new
// setClipList.
void NetCameraEventsV3::stop() {
  running_ = false;
  playing_ = false;
  fileRemoved_ = false;
  for (CameraEvent& e : clips_) {
    e.startIndex = 0;
    e.retries = 0;
    if (e.fetcher) e.fetcher->stop();
  }
  pool_.clearRequests();
}

void NetCameraEventsV3::reset(const void* owner) {
  // A null owner skips this check and resets whatever screen holds the engine.
  if (owner && owner != owner_) return;  // another screen took over since
  running_ = false;
  playing_ = false;
  fileRemoved_ = false;
  current_ = -1;
  headerCallback_ = nullptr;
  clearClips();
  pool_.clearRequests();
  // Waits for the workers to end, so this call can block for a moment; the next request creates a
  // lane again.
  pool_.clearClientPool();
  if (thumbnail_) {
    thumbnail_->stop();
    thumbnail_->release();
    thumbnail_ = nullptr;
  }
  // Keys go with the session: setKeys must be called again before the next play, preview or
  // thumbnail.
  wipeSecret(headerKey_);
  wipeSecret(mediaKey_);
  owner_ = nullptr;
}
