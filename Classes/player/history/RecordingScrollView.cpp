/*
 * Runs a vertical time strip in which a fixed set of cells is moved from one end to the other as
 * the strip scrolls. Time falls from top to bottom, and the container's height offset alone tells
 * which time lies at the top line. Touches and the time setters move the container; update() then
 * recycles cells, looks up their clips, decides which icons show and drives the thumbnails. A
 * thumbnail goes from a fetch through a key-frame cache to the decoder and back to its cell,
 * matched by a ticket that changes whenever the cell is reset.
 */
#include "player/history/RecordingScrollView.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "player/decode/StreamCodecTags.h"
#include "ui/base/UITemplateLayout.h"

using namespace cocos2d;

namespace {

int64_t systemSeconds() {
  using namespace std::chrono;
  return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

// Rounds towards the past on both sides of zero. The remainder of a negative number is negative in
// C++, so it is shifted first: with cells of 600 s, -1 has remainder -1, which becomes 599, and
// the result is -600.
int64_t floorToCell(int64_t t) {
  const int64_t cell = RecordingScrollView::kCellSeconds;
  return t >= 0 ? t - t % cell : t - ((t % cell) + cell) % cell;
}

}  // namespace

RecordingScrollView* RecordingScrollView::create() {
  auto* strip = new (std::nothrow) RecordingScrollView();
  if (!strip) return nullptr;
  if (!strip->init()) {
    delete strip;
    return nullptr;
  }
  strip->autorelease();
  return strip;
}

// The thread is joined before the cells go; answers still on their way
// from the engine find the strip gone through self_.
RecordingScrollView::~RecordingScrollView() {
  // Null when init() failed before creating it. Clearing the pointer covers a callback that holds
  // a locked copy, and the weak pointers expire with the member itself.
  if (self_) *self_ = nullptr;
  decoder_.stop();
  // Balances the retain in setup(), which is apart from the container's own hold on the cell.
  for (ScrollCell* cell : cells_) cell->release();
  cells_.clear();
}

bool RecordingScrollView::init() {
  if (!ui::Layout::init()) return false;
  setClippingEnabled(true);
  container_ = Node::create();
  container_->setName("container");
  addChild(container_);
  // Fetch callbacks hold this weakly, so a request on its way does not keep the strip alive.
  self_ = std::make_shared<RecordingScrollView*>(this);
  decoder_.start();
  return true;
}

void RecordingScrollView::onEnter() {
  ui::Layout::onEnter();
  scheduleUpdate();
  if (listener_) return;  // bound to this node: it stays across re-entries
  listener_ = EventListenerTouchOneByOne::create();
  // Touches that onTouchBegan() accepts do not reach the nodes below.
  listener_->setSwallowTouches(true);
  listener_->onTouchBegan = [this](Touch* touch, Event* event) { return onTouchBegan(touch, event); };
  listener_->onTouchMoved = [this](Touch* touch, Event* event) { onTouchMoved(touch, event); };
  listener_->onTouchEnded = [this](Touch* touch, Event* event) { onTouchEnded(touch, event); };
  // A touch taken away (a dialog over the screen) ends a drag where it is.
  listener_->onTouchCancelled = [this](Touch* touch, Event* event) {
    if (!dragging_) return;
    dragging_ = false;
    if (dragEnded_) dragEnded_(this);
  };
  getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener_, this);
}

// An injected clock takes the place of the system time, so the strip's idea of the present can be
// driven from outside.
int64_t RecordingScrollView::now() const { return clock_ ? clock_() : systemSeconds(); }

// ---- Layout ---------------------------------------------------------------------

void RecordingScrollView::setup(const Size& size) {
  setContentSize(size);
  auto* line = UITemplateLayout::createColorBlock(Size(size.width, 1), Color3B::BLUE, 255);
  line->setName("referenceLine");
  line->setAnchorPoint(Vec2::ZERO);
  line->setPosition(Vec2(0, size.height - 1));
  addChild(line, 1);
  // Enough cells for the visible height plus spares that wait out of sight for recycling. The next
  // line makes the count even: 13 becomes 14, and 14 stays.
  int n = static_cast<int>(size.height / kCellHeight) + kSpareCells;
  n += n % 2;
  for (int i = 0; i < n; ++i) {
    ScrollCell* cell = ScrollCell::create(Size(size.width, kCellHeight));
    if (!cell) break;
    // Cell 0 is placed at the strip's top edge and each further one a cell height lower, so the
    // order in cells_ is also the order from latest to earliest.
    cell->setPosition(Vec2(size.width / 2, size.height - kCellHeight * i));
    cell->setTag(i);
    cell->setTicket(nextTicket_++);
    cell->retain();
    cells_.push_back(cell);
    container_->addChild(cell);
  }
  orderChanged_ = true;
}

// Only stores the times. The bounds and the cells follow with relayout(), which also replaces the
// latest time with the present.
void RecordingScrollView::setRange(int64_t baseTime, int64_t earliestTime, int64_t latestTime) {
  baseTime_ = baseTime;
  earliestTime_ = earliestTime;
  latestTime_ = latestTime;
}

// The container's offset is measured from the base time, which lies at the top at offset 0. With
// base 1000, earliest 400 and latest 1100 the upper bound is 601 s worth of pixels and the lower
// one is minus 100 s worth; a larger offset shows earlier times.
void RecordingScrollView::computeBounds() {
  upperBound_ = static_cast<double>(baseTime_ - earliestTime_ + 1) * kPixelsPerSecond;
  lowerBound_ = static_cast<double>(baseTime_ - latestTime_) * kPixelsPerSecond;
}

// A cell keeps its place in time; it shows it (and looks clips up) only
// down to ten cells before the earliest time, and is empty (-1) beyond.
void RecordingScrollView::placeAt(ScrollCell* cell, int64_t slot) {
  // Kept even when the cell shows -1, because recycling and setEarliest() calculate from it.
  cell->slotTime = slot;
  cell->setTime(slot < earliestTime_ - kEarliestSlack ? -1 : slot);
}

void RecordingScrollView::placeCells() {
  const Size size = getContentSize();
  for (size_t i = 0; i < cells_.size(); ++i) {
    ScrollCell* cell = cells_[i];
    resetCell(cell);
    placeAt(cell, baseTime_ - kCellSeconds * static_cast<int64_t>(i));
    cell->setPosition(Vec2(size.width / 2, size.height - kCellHeight * static_cast<float>(i)));
  }
  orderChanged_ = true;
}

// Starts afresh at the present: the strip rests on its lower bound and is pinned there. setRange()
// must have given the base time before.
void RecordingScrollView::relayout() {
  latestTime_ = now();
  computeBounds();
  placeCells();
  container_->setPositionY(static_cast<float>(lowerBound_));
  pinned_ = true;
  direction_ = kDown;
  updateReferenceTime();
}

void RecordingScrollView::setEarliest(int64_t seconds) {
  earliestTime_ = seconds;
  // Keeps a minimum length of strip when the recordings begin only shortly before the base time. A
  // value of 0 or less is taken as it is.
  if (seconds > 0 && baseTime_ - seconds < kMinimumSpan) earliestTime_ = baseTime_ - kMinimumSpan;
  computeBounds();
  // The range may have shrunk under the current place, so the container is pulled back to the new
  // end.
  if (upperBound_ < container_->getPositionY()) container_->setPositionY(static_cast<float>(upperBound_));
  for (ScrollCell* cell : cells_) {
    const int64_t shown = cell->time();
    placeAt(cell, cell->slotTime);
    // A cell may have gained or lost its time. refreshCells() notices that by itself, and the flag
    // has the icon spacing decided again as well.
    if (cell->time() != shown) orderChanged_ = true;
  }
}

void RecordingScrollView::setTime(int64_t seconds) {
  latestTime_ = now();
  baseTime_ = floorToCell(seconds);
  computeBounds();
  const float y = container_->getPositionY();
  direction_ = y < 0 ? kUp : kDown;
  if (y > upperBound_) {
    container_->setPositionY(static_cast<float>(upperBound_));
  } else if (y < lowerBound_) {
    container_->setPositionY(static_cast<float>(lowerBound_));
    pinned_ = true;
  } else {
    container_->setPositionY(0);
  }
  placeCells();
  if (seconds >= earliestTime_ && seconds <= latestTime_) {
    // The reverse of updateReferenceTime(): with earliest 400 and an upper bound worth 601 s,
    // second 700 gives an offset worth 301 s, and 400 + (601 - 301) is 700 again.
    const double target = upperBound_ - static_cast<double>(seconds - earliestTime_) * kPixelsPerSecond;
    container_->setPositionY(static_cast<float>(std::clamp(target, lowerBound_, upperBound_)));
  }
  updateReferenceTime();
}

void RecordingScrollView::scrollToTime(int64_t seconds) {
  latestTime_ = now();
  computeBounds();
  // A time outside the strip leaves it where it is instead of moving to the nearest end.
  if (seconds < earliestTime_ || seconds > latestTime_) return;
  setContainerY(static_cast<float>(upperBound_ - static_cast<double>(seconds - earliestTime_) * kPixelsPerSecond));
}

void RecordingScrollView::setContainerY(float y) {
  // The direction tells recycleCell() which end to take from. It is judged from the wanted offset,
  // before the bounds cut it.
  direction_ = y > container_->getPositionY() ? kUp : kDown;
  if (y > upperBound_) {
    y = static_cast<float>(upperBound_);
  } else if (y < lowerBound_) {
    y = static_cast<float>(lowerBound_);
    // Pulling past the present pins the strip to it; reaching the bound exactly does not.
    pinned_ = true;
  }
  container_->setPositionY(y);
}

// ---- Per frame ------------------------------------------------------------------

void RecordingScrollView::update(float dt) {
  if (frozen_) return;
  // One long move can put several cells out of sight, so recycling goes on until the end cell may
  // stay. It comes before the refresh, so that moved cells get their clips in the same frame.
  while (recycleCell()) {
  }
  updateReferenceTime();
  if (owner_) {
    refreshCells();
    for (ScrollCell* cell : cells_) tickThumbnail(cell, dt);
  }
  takeThumbnails();
  latestTime_ = now();
  // The present moves on, so this bound sinks a little with time and the pinned strip below
  // follows it.
  lowerBound_ = static_cast<double>(baseTime_ - latestTime_) * kPixelsPerSecond;
  // Pinned, the top line keeps showing the present as time goes on.
  if (pinned_ && !dragging_ && container_->getPositionY() > lowerBound_)
    container_->setPositionY(static_cast<float>(lowerBound_));
}

// Moves one cell from the end that scrolled out of sight to the other end,
// as long as its new time stays within the strip's range.
bool RecordingScrollView::recycleCell() {
  if (cells_.empty()) return false;
  const int64_t n = static_cast<int64_t>(cells_.size());
  const float span = kCellHeight * static_cast<float>(n);
  const float y0 = container_->getPositionY();
  if (direction_ == kDown) {
    ScrollCell* cell = cells_.back();
    // With 14 cells the last one lies 13 cells before the first; adding 14 puts it exactly one
    // cell after the first, so the times stay evenly spaced.
    const int64_t time = cell->slotTime + kCellSeconds * n;
    // The cell stays while it is still within the margin below the strip, or when its new time
    // would lie too far after the present.
    if (y0 + cell->getPositionY() >= -kRecycleMargin || time > latestTime_ + kLatestSlack) return false;
    resetCell(cell);
    placeAt(cell, time);
    // Moves by the height of the whole set, matching the step in time. Both must change together
    // or the cells would no longer agree with the offset.
    cell->setPositionY(cell->getPositionY() + span);
    cells_.pop_back();
    cells_.insert(cells_.begin(), cell);
  } else {
    ScrollCell* cell = cells_.front();
    // The mirror case: the first cell goes one place below the last.
    const int64_t time = cell->slotTime - kCellSeconds * n;
    if (y0 + cell->getPositionY() <= getContentSize().height + kRecycleMargin || time < earliestTime_ - kEarliestSlack)
      return false;
    resetCell(cell);
    placeAt(cell, time);
    cell->setPositionY(cell->getPositionY() - span);
    cells_.erase(cells_.begin());
    cells_.push_back(cell);
  }
  // Positions in cells_ have shifted, and the icon rule depends on them.
  orderChanged_ = true;
  return true;
}

void RecordingScrollView::updateReferenceTime() {
  const double y = container_->getPositionY();
  // Seconds are counted from the earliest time downwards from the upper bound, so an offset equal
  // to that bound gives the earliest time itself.
  referenceTime_ = earliestTime_ + static_cast<int64_t>((upperBound_ - y) / kPixelsPerSecond);
}

// Cells look their ticks up again only when their time or the owner's clips
// changed; the icons are thinned again whenever any cell did.
void RecordingScrollView::refreshCells() {
  const uint64_t revision = owner_->stripRevision();
  bool changed = orderChanged_;
  for (ScrollCell* cell : cells_) {
    // Both must match: the revision covers new clips from the owner, the time covers a cell that
    // was moved.
    if (cell->refreshedRevision == revision && cell->refreshedTime == cell->time()) continue;
    cell->refreshResult = refreshCell(cell);
    cell->refreshedRevision = revision;
    cell->refreshedTime = cell->time();
    changed = true;
  }
  if (!changed) return;
  orderChanged_ = false;
  int last = -1, lastMinute = 0;
  // Runs over the whole set even if one cell changed, because each decision depends on the icons
  // above it. The two locals carry the last shown icon along, with -1 for none yet.
  for (size_t k = 0; k < cells_.size(); ++k) applyIconRule(k, cells_[k]->refreshResult, &last, &lastMinute);
}

// 1: no motion clip, 2: a motion clip attached.
int RecordingScrollView::refreshCell(ScrollCell* cell) {
  int result = 1;
  for (int k = 1; k <= ScrollCell::kTicks; ++k) {
    if (cell->time() < 0) {
      cell->setTickState(k, ScrollCell::kNothing);
      continue;
    }
    // Tick 1 lies half a cell after the cell's time and each next tick a minute earlier, so k runs
    // from late to early.
    const int64_t t = cell->time() + kCellSeconds / 2 - 60 * (k - 1);
    bool offline = false;
    const RecordedClip* clip = owner_->stripClipAt(t, &offline);
    ++lookups_;
    int style = offline ? ScrollCell::kOffline : ScrollCell::kNothing;
    // The order sets what wins in a minute: expiring, then motion, then plain recording, then
    // offline. An expiring clip therefore gives no icon even if it has a motion event.
    if (clip && clip->expiring) {
      style = ScrollCell::kExpiring;
    } else if (clip && clip->event_time != 0) {
      style = ScrollCell::kMotion;
      // Only the first motion clip found, the latest one in the cell, is attached; k - 1 is kept
      // as the icon's minute.
      if (result == 1) {
        cell->setMotionClip(*clip, k - 1);
        result = 2;
      }
    } else if (clip && clip->start_time != 0) {
      style = ScrollCell::kRecorded;
    }
    cell->setTickState(k, style);
  }
  // Here the icon can be put away at once. With a motion clip it is left to applyIconRule(), which
  // knows the neighbours.
  if (result == 1) {
    cell->clearMotionClip();
    cell->showIcon(false);
  }
  return result;
}

// Decided afresh top to bottom on every change, so the spacing holds
// however the cells came to be refreshed: an icon shows when its cell has
// a motion clip, the cell above shows none, and it lies at least
// kIconSpacingMinutes below the last icon shown. The last cell lies out of
// sight and shows none.
void RecordingScrollView::applyIconRule(size_t k, int result, int* last, int* lastMinute) {
  ScrollCell* cell = cells_[k];
  // The cell above has already been decided in this pass, since k rises from 0.
  const bool previousShown = k > 0 && cells_[k - 1]->iconShown();
  // Minutes down from the top of the set, so icons in different cells can be compared. If a cell
  // had ten ticks, minute 4 of cell 3 would lie at 34.
  const int position = static_cast<int>(k) * ScrollCell::kTicks + cell->iconMinute();
  bool show = result == 2 && cell->hasMotionClip() && cell->motionClip().event_time != 0 && !previousShown &&
              k + 1 < cells_.size() && (*last < 0 || position - *lastMinute >= kIconSpacingMinutes);
  cell->showIcon(show);
  if (!show) return;
  *last = static_cast<int>(k);
  *lastMinute = position;
}

void RecordingScrollView::resetCell(ScrollCell* cell) {
  // The decoder knows the job by the old ticket, so it is cancelled before the new one is given.
  // An answer that still carries the old ticket then finds no cell.
  decoder_.cancel(cell->ticket());
  cell->reset();
  cell->setTicket(nextTicket_++);
}

// ---- Thumbnails -----------------------------------------------------------------

std::string RecordingScrollView::keyOf(const RecordedClip& clip) {
  // The index is part of the key because one clip can yield different pictures. Two events in the
  // same second of a clip share one.
  return clip.host + clip.path + "#" + std::to_string(thumbnailIndex(clip));
}

// The second of the clip's key-frame index at its motion event.
int RecordingScrollView::thumbnailIndex(const RecordedClip& clip) {
  // Each time is cut to whole seconds before subtracting: a start of 10900 and an event of 12100
  // give 12 - 10 = 2, although only 1.2 s lie between them.
  const int64_t index = clip.event_time / 1000 - clip.start_time / 1000;
  return static_cast<int>(std::clamp<int64_t>(index, 0, static_cast<int64_t>(t_VideoHeader::kIndexEntries) - 1));
}

void RecordingScrollView::tickThumbnail(ScrollCell* cell, float dt) {
  // Cells whose icon was thinned out fetch nothing.
  if (!cell->iconShown() || !cell->hasMotionClip()) return;
  switch (cell->thumbnailState) {
    case ScrollCell::kIdle: {
      auto cached = keyFrames_.find(keyOf(cell->motionClip()));
      if (cached != keyFrames_.end()) {
        // Set whatever the decoding yields, so a record that cannot be parsed leaves the motion
        // image and is not tried again each frame.
        cell->thumbnailState = ScrollCell::kReceived;
        decodeCached(cell, cached->second);
        return;
      }
      // If the owner refuses the fetch, the cell stays idle and asks again on the next frame.
      requestThumbnail(cell);
      return;
    }
    case ScrollCell::kRequested:
      cell->countdown -= dt;
      if (cell->countdown < 0) {
        cell->countdown = 0;
        // The wait ran out without an answer, so the next frame looks in the cache again and
        // otherwise repeats the request.
        cell->thumbnailState = ScrollCell::kIdle;
      }
      return;
    default:
      return;
  }
}

void RecordingScrollView::requestThumbnail(ScrollCell* cell) {
  const RecordedClip& clip = cell->motionClip();
  std::weak_ptr<RecordingScrollView*> strip = self_;
  // Ticket and key are copied for the callback, because the cell may show another clip by the time
  // the answer comes.
  const uint64_t ticket = cell->ticket();
  const std::string key = keyOf(clip);
  auto callback = [strip, ticket, key](NetCameraFileV3* fetcher, std::string record) {
    std::shared_ptr<RecordingScrollView*> alive = strip.lock();
    if (alive && *alive) (*alive)->onThumbnailData(ticket, key, fetcher, record);
  };
  if (!owner_->fetchStripThumbnail(clip, thumbnailIndex(clip), std::move(callback))) return;
  cell->thumbnailState = ScrollCell::kRequested;
  cell->countdown = kThumbnailWaitSeconds;
}

// The key frame is kept for the clip whichever cell shows it by now; an
// empty or broken one leaves the motion image.
void RecordingScrollView::onThumbnailData(uint64_t ticket, const std::string& key, NetCameraFileV3* fetcher,
                                          const std::string& record) {
  // Null when the cell was reset meanwhile. The record is still worth parsing, as it can go into
  // the cache.
  ScrollCell* cell = cellWithTicket(ticket);
  if (cell) cell->thumbnailState = ScrollCell::kReceived;
  MediaFrame frame;
  if (record.empty() || !StripThumbnailDecoder::parseRecord(record, &frame)) return;
  KeyFrame keyFrame;
  keyFrame.record = record;
  // Without a header the codec, size and extra data keep their defaults.
  if (fetcher && fetcher->hasHeader()) {
    const t_VideoHeader& header = fetcher->header();
    keyFrame.codec = videoCodecFromTag(header.videoCodecTag);
    keyFrame.width = header.width;
    keyFrame.height = header.height;
    const std::string& extradata = fetcher->videoExtradata();
    if (extradata.size() <= StripThumbnailDecoder::kMaxExtradata)
      keyFrame.extradata.assign(extradata.begin(), extradata.end());
  }
  // The ticket alone is not enough, since a refresh can attach another clip without changing it.
  // This comes before storing, which moves the key frame away.
  if (cell && keyOf(cell->motionClip()) == key) decodeCached(cell, keyFrame);
  storeKeyFrame(key, std::move(keyFrame));
}

bool RecordingScrollView::decodeCached(ScrollCell* cell, const KeyFrame& keyFrame) {
  StripThumbnailJob job;
  if (!StripThumbnailDecoder::parseRecord(keyFrame.record, &job.frame)) return false;
  // Ticket, path and event time travel with the job so that takeThumbnails() can tell whether the
  // picture still belongs to the cell.
  job.ticket = cell->ticket();
  job.path = cell->motionClip().path;
  job.eventTime = cell->motionClip().event_time;
  job.codec = keyFrame.codec;
  job.width = keyFrame.width;
  job.height = keyFrame.height;
  job.extradata = keyFrame.extradata;
  decoder_.submit(std::move(job));
  return true;
}

void RecordingScrollView::storeKeyFrame(const std::string& key, KeyFrame frame) {
  // A key is listed once, when first stored. Replacing its record does not renew its place, so the
  // cache drops the entries that came in first, not those used least.
  if (keyFrames_.find(key) == keyFrames_.end()) keyFrameOrder_.push_back(key);
  keyFrames_[key] = std::move(frame);
  while (keyFrames_.size() > kMaxCachedKeyFrames && !keyFrameOrder_.empty()) {
    keyFrames_.erase(keyFrameOrder_.front());
    keyFrameOrder_.pop_front();
  }
}

// A picture for a cell that has since been reset or given another clip is
// dropped.
void RecordingScrollView::takeThumbnails() {
  for (StripThumbnail& picture : decoder_.takeResults()) {
    ScrollCell* cell = cellWithTicket(picture.ticket);
    if (!cell || !cell->hasMotionClip() || cell->motionClip().path != picture.path ||
        cell->motionClip().event_time != picture.eventTime)
      continue;
    cell->applyThumbnail(picture.rgba, picture.width, picture.height);
  }
}

// Tickets are counted upwards and not given out twice by the strip, so at most one cell matches.
ScrollCell* RecordingScrollView::cellWithTicket(uint64_t ticket) const {
  for (ScrollCell* cell : cells_)
    if (cell->ticket() == ticket) return cell;
  return nullptr;
}

// ---- Touches --------------------------------------------------------------------

bool RecordingScrollView::onTouchBegan(Touch* touch, Event*) {
  if (frozen_ || !isVisible()) return false;
  const Vec2 local = convertToNodeSpace(touch->getLocation());
  const Size size = getContentSize();
  if (local.x < 0 || local.x > size.width || local.y < 0 || local.y > size.height) return false;
  touchBegan_ = local;
  // A touch halts a movement still running. Whether it becomes a drag or stays a tap is decided
  // later by how far it moves.
  container_->stopAllActions();
  return true;
}

void RecordingScrollView::onTouchMoved(Touch* touch, Event*) {
  const Vec2 local = convertToNodeSpace(touch->getLocation());
  const Vec2 previous = convertToNodeSpace(touch->getPreviousLocation());
  const float dy = local.y - previous.y;
  if (!dragging_) {
    // The casts cut off fractions, so a drag needs a full 2 units, in one step or in total from
    // the start. Three steps of 0.7 add up to 2.1 and begin one, while two of them stay a tap.
    const bool moved = std::abs(static_cast<int>(dy)) > 1 || std::abs(static_cast<int>(local.y - touchBegan_.y)) > 1;
    if (!moved) return;
    dragging_ = true;
    // Released before the container moves, because setContainerY() may pin it again when the
    // finger pulls past the present.
    pinned_ = false;
    setContainerY(container_->getPositionY() + dy);
    if (dragBegan_) dragBegan_(this);
    return;
  }
  pinned_ = false;
  setContainerY(container_->getPositionY() + dy);
}

// A drag ends where it is; a touch that did not drag is a tap on a motion
// icon, which plays from the motion (or the icon's minute, when earlier).
void RecordingScrollView::onTouchEnded(Touch* touch, Event*) {
  if (dragging_) {
    dragging_ = false;
    // Brought up to date first, so the hook can read the time where the drag stopped.
    updateReferenceTime();
    if (dragEnded_) dragEnded_(this);
    return;
  }
  if (!owner_) return;
  for (ScrollCell* cell : cells_) {
    if (!cell->iconContains(touch->getLocation()) || !cell->hasMotionClip()) continue;
    // The same formula as in refreshCell(), with the icon's minute in place of k - 1, so it gives
    // the time that found the clip.
    const int64_t t = cell->time() + kCellSeconds / 2 - 60 * cell->iconMinute();
    const int64_t event = cell->motionClip().event_time / 1000;
    // The earlier of the two: with the icon's minute at 1200, an event at 1170 plays from 1170 and
    // one at 1230 plays from 1200.
    owner_->playFromStrip(event < t ? event : t);
    return;
  }
}
