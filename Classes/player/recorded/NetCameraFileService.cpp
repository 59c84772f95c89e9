/*
 * Downloads a recording as byte ranges and turns them into media records handed out in order.
 * start() gets the file header, or reuses one already parsed; FetchRangePlan cuts the file into
 * ranges_, which are fetched one after another, and popData() decodes a range once the one before
 * is used up. Disk reads feed the same handlers as network replies but finish inside the call. A
 * preview takes a side path: one key-frame range whose first record goes straight to the callback,
 * leaving ranges_ alone.
 */
#include "player/recorded/NetCameraFileService.h"

#include <utility>

#include "core/media/FmFileHeader.h"
#include "core/media/FmRangeDecoder.h"
#include "player/recorded/HttpRangeHeaders.h"
#include "player/recorded/RetainedRef.h"

namespace {

RangeRequester*& requesterSlot() {
  static RangeRequester* requester = nullptr;
  return requester;
}

NetCameraFileService::LocalReader& localReader() {
  static NetCameraFileService::LocalReader reader;
  return reader;
}

const char* const kHeaderTag = "header";

}  // namespace

void NetCameraFileService::setRequester(RangeRequester* requester) { requesterSlot() = requester; }
RangeRequester* NetCameraFileService::requester() { return requesterSlot(); }
NetCameraFileService::LocalReader NetCameraFileService::setLocalReader(LocalReader reader) {
  return std::exchange(localReader(), std::move(reader));
}

NetCameraFileService::NetCameraFileService(const std::string& host, const std::string& path,
                                           int ownAddrId, const std::string& headerKey,
                                           const std::string& mediaKey, int startIndex,
                                           int fastSec)
    : NetCameraFileV3(host, path, ownAddrId, headerKey, mediaKey, startIndex, fastSec) {
  // This PC's store opens plain names only: the address comes from the server.
  if (state_ != kStopped && isLocal() && !RecordingUrl::isSafeFileName(parsed_.fileName))
    state_ = kStopped;
}

NetCameraFileService::~NetCameraFileService() { cancelRequests(); }

void NetCameraFileService::cancelRequests() {
  if (RangeRequester* r = requester())
    for (uint64_t id : inFlight_) r->cancel(id);
  inFlight_.clear();
}

// Without ranges this gives 0, while firstIndex() falls back to the asked start index.
int NetCameraFileService::getOffset() { return ranges_.empty() ? 0 : ranges_.front().firstIndex; }
int NetCameraFileService::firstIndex() const { return ranges_.empty() ? startIndex_ : ranges_.front().firstIndex; }

void NetCameraFileService::start(int startIndex, int fastSec, DataCallback callback) {
  if (state_ == kStopped && !parsed_.path.size()) return;  // the address never parsed
  callback_ = std::move(callback);
  active_ = true;
  startIndex_ = startIndex;
  fastSec_ = fastSec;
  rangeUnits_ = 1;
  state_ = kStarting;
  touch();
  timeout_ = kTimeoutS;
  currentRange_ = -1;
  nextRecord_ = 0;
  headerAttempts_ = 0;
  if (fastSec_ != kPreview) lastTag_.clear();
  if (fastSec_ == kThumbnail && !cachedResult_.empty()) {
    state_ = kComplete;
    DataCallback cb = std::move(callback_);
    callback_ = nullptr;
    if (cb) cb(this, cachedResult_);
    stop();
    return;
  }
  records_.clear();
  // stop() keeps the parsed header, so a restart goes straight to the media.
  if (headerParsed_) {
    afterHeader();
    return;
  }
  // A preview at 5 asks for the header; a drag to 9 before it arrives returns here, and the
  // arriving header then previews 9, because startIndex_ and callback_ already hold the newest
  // ask.
  if (fastSec_ == kPreview && lastTag_ == kHeaderTag) return;  // already asked
  requestHeader();
}

void NetCameraFileService::stop() {
  active_ = false;
  lastTag_.clear();
  callback_ = nullptr;
  state_ = kStopped;
  records_.clear();
  ranges_.clear();
  cancelRequests();
}

void NetCameraFileService::requestHeader() {
  state_ = kHeaderRequested;
  if (isLocal()) {
    readLocalHeader();
    return;
  }
  sendRequest(0, FmFileHeader::kSize, kHeaderTag);
}

void NetCameraFileService::readLocalHeader() {
  LocalRead read;
  if (localReader()) read = localReader()(parsed_.fileName, 0, FmFileHeader::kSize);
  bool ok = read.found && read.data.size() == FmFileHeader::kSize && read.fileSize > 0;
  onHeader(ok, read.data, ok ? static_cast<uint64_t>(read.fileSize) : 0);
}

uint64_t NetCameraFileService::sendRequest(uint64_t start, uint64_t length, const std::string& tag) {
  RangeRequester* r = requester();
  if (!active_ || length == 0 || !r) return 0;
  lastTag_ = tag;
  RangeRequest request;
  request.url = path_;
  request.tag = tag;
  request.firstByte = static_cast<int64_t>(start);
  // Ranges include both ends: start 100 and length 50 ask for bytes 100 to 149.
  request.lastByte = static_cast<int64_t>(start + length - 1);
  RetainedRef<NetCameraFileService> self(this);
  request.callback = [self, start, length](const KeepAliveResponse& response) {
    // Erased first, so a stop() reached from onResponse() does not cancel the request just
    // answered.
    self->inFlight_.erase(response.id);
    self->onResponse(response, start, length);
  };
  uint64_t id = r->addRequest(host_, std::move(request));
  if (id) inFlight_.insert(id);
  return id;
}

void NetCameraFileService::onResponse(const KeepAliveResponse& response, uint64_t start,
                                      uint64_t length) {
  if (!active_) return;
  touch();
  // The client already refused bodies that are not exactly the asked range.
  bool ok = response.status == 206 && response.body.size() == length;
  if (response.tag == kHeaderTag) {
    HttpRangeHeaders h = HttpRangeHeaders::parse(response.header);
    uint64_t total = h.total > 0 ? static_cast<uint64_t>(h.total) : 0;
    ok = ok && h.matches(static_cast<int64_t>(start), static_cast<int64_t>(start + length - 1)) &&
         total >= FmFileHeader::kSize && total <= FetchRangePlan::kMaxFileSize;
    // Unless onHeader() retries and sets the tag again, the next start() must find it empty, or it
    // would take the header as already asked for and do nothing.
    if (!ok && fastSec_ == kPreview) lastTag_.clear();
    onHeader(ok, response.body, total);
    return;
  }
  if (fastSec_ == kPreview) {
    if (!ok) return;  // a preview is not retried: the next drag asks again
    if (callback_) callback_(this, FmRangeDecoder::firstRecord(response.body, mediaKey_));
    return;
  }
  onRangeResponse(ok, ok ? response.body : std::string(), response.tag);
}

void NetCameraFileService::onHeaderFailure() {
  // Counts failures since start(): the first three ask again and the fourth stops the clip.
  if (++headerAttempts_ >= kMaxHeaderAttempts) {
    state_ = kStopped;
    return;
  }
  requestHeader();
}

void NetCameraFileService::onHeader(bool ok, const std::string& data, uint64_t fileSize) {
  if (!ok) {
    onHeaderFailure();
    return;
  }
  FmFileHeader::Parsed parsed;
  // A header that cannot describe the file fails the clip at once: waiting
  // for a time-out would only delay the next clip.
  if (!FmFileHeader::parse(reinterpret_cast<const uint8_t*>(data.data()), data.size(), headerKey_,
                           &parsed) ||
      parsed.header.timeScale == 0 || parsed.extradataCut || fileSize > FetchRangePlan::kMaxFileSize) {
    cocos2d::log("recording header refused (%zu bytes, file %llu)", data.size(),
                 static_cast<unsigned long long>(fileSize));
    state_ = kStopped;
    return;
  }
  header_ = parsed.header;
  headerParsed_ = true;
  videoExtradata_ = std::move(parsed.videoExtradata);
  audioExtradata_ = std::move(parsed.audioExtradata);
  fileSize_ = fileSize;
  dataOffset_ = FmRangeDecoder::kDataOffset;
  afterHeader();
}

void NetCameraFileService::afterHeader() {
  if (fastSec_ == kPreview) {
    queueKeyFrame();
    return;
  }
  ranges_ = FetchRangePlan(header_, fileSize_).buildRanges(startIndex_, fastSec_, &rangeUnits_);
  // Set before sendPendingRanges(): disk reads can finish the whole plan within that call, and its
  // kComplete must not be overwritten.
  state_ = kMediaRequested;
  if (ranges_.empty()) {
    complete();
    return;
  }
  sendPendingRanges();
}

void NetCameraFileService::queueKeyFrame() {
  std::vector<FetchRange> one =
      FetchRangePlan(header_, fileSize_).buildRanges(startIndex_, kPreview, &rangeUnits_);
  state_ = kHeaderRequested;
  if (one.empty()) {
    state_ = kStopped;  // nothing at or after that second to preview
    return;
  }
  if (isLocal()) {
    LocalRead read;
    if (localReader())
      read = localReader()(parsed_.fileName, static_cast<int64_t>(one[0].start),
                           static_cast<int64_t>(one[0].length));
    if (read.found && read.data.size() == one[0].length && callback_)
      callback_(this, FmRangeDecoder::firstRecord(read.data, mediaKey_));
    return;
  }
  sendRequest(one[0].start, one[0].length, one[0].text);
}

// Keeps one range under way at a time. The first range neither filled nor given up decides: with
// no attempts yet it is asked for, otherwise its answer is still due. With range 0 filled and
// range 1 asked once, range 2 stays unasked until 1 arrives or has failed three times.
void NetCameraFileService::sendPendingRanges() {
  for (FetchRange& r : ranges_) {
    if (!r.body.empty() || r.attempts >= kMaxRangeAttempts) continue;  // done or given up
    if (r.attempts == 0) requestRange(r);
    return;
  }
  complete();
}

void NetCameraFileService::requestRange(FetchRange& range) {
  // Counted before the read, because a disk read answers inside this call and onRangeResponse()
  // needs the new count to end its retries.
  range.attempts += 1;
  if (!isLocal()) {
    range.requestId = sendRequest(range.start, range.length, range.text);
    return;
  }
  LocalRead read;
  if (localReader())
    read = localReader()(parsed_.fileName, static_cast<int64_t>(range.start),
                         static_cast<int64_t>(range.length));
  bool ok = read.found && read.data.size() == range.length;
  // The last range can lead through complete() to stop(), which clears ranges_, so range must not
  // be used after this call.
  onRangeResponse(ok, ok ? std::move(read.data) : std::string(), range.text);
}

void NetCameraFileService::onRangeResponse(bool ok, std::string body, const std::string& tag) {
  for (FetchRange& r : ranges_) {
    if (r.text != tag || !r.body.empty()) continue;
    if (ok) {
      r.body = std::move(body);
    } else if (r.attempts < kMaxRangeAttempts) {
      requestRange(r);
      return;
    }
    // Reached when the body is stored or the third attempt has failed; a range given up leaves a
    // gap and the next one is fetched.
    break;
  }
  sendPendingRanges();
}

// Runs when no range is left to fetch. Without a callback the state alone changes and popData()
// goes on serving readRecord(). With one, the first record is the whole answer: its copy in
// cachedResult_ outlives stop(), and a later thumbnail ask is answered from it.
void NetCameraFileService::complete() {
  state_ = kComplete;
  if (!callback_) return;
  cachedResult_ = popData();
  DataCallback cb = std::move(callback_);
  callback_ = nullptr;
  cb(this, cachedResult_);
  stop();
}

void NetCameraFileService::decodeRange(const FetchRange& range) {
  records_ = FmRangeDecoder::decode(header_, range.start, range.body, mediaKey_);
  nextRecord_ = 0;
}

// Returns empty both at the end and when the next range is still awaited; readRecord() tells them
// apart by state_. The loop steps over a ready range that yields no record: with two records in
// range 0, none in 1 and range 2 filled, the third call decodes 1 and 2 and returns the first
// record of 2.
std::string NetCameraFileService::popData() {
  auto ready = [](const FetchRange& r) {
    return !r.body.empty() || r.attempts >= kMaxRangeAttempts;
  };
  for (;;) {
    if (currentRange_ >= 0 && nextRecord_ < records_.size()) return std::move(records_[nextRecord_++]);
    size_t next = static_cast<size_t>(currentRange_ + 1);
    if (next >= ranges_.size() || !ready(ranges_[next])) return "";
    currentRange_ = static_cast<int>(next);
    decodeRange(ranges_[next]);
    // Frees the bytes once decoded. An empty body alone would look unfetched to
    // sendPendingRanges(), so the attempts are raised to the limit as well.
    ranges_[next].body.clear();
    ranges_[next].body.shrink_to_fit();
    ranges_[next].attempts = kMaxRangeAttempts;  // handed out: stays ready
  }
}
