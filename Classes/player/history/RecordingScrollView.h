// The video screen's vertical recording timeline: ten-minute cells, newest
// at the top, that the user drags to look back over a camera's recordings;
// the time under the top line is where a drag ends, and a tap on a motion
// icon plays from that motion. Owns its cells (recycled while scrolling),
// a bounded cache of fetched key frames and the thumbnail thread, which it
// joins when it goes. Everything but that thread runs on the UI thread; the
// thread sees only its own job and result queues.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "cocos2d.h"
#include "player/history/ScrollCell.h"
#include "player/history/StripOwner.h"
#include "player/history/StripThumbnailDecoder.h"

class RecordingScrollView : public cocos2d::ui::Layout {
 public:
  static constexpr double kPixelsPerSecond = 0.15;
  static constexpr int64_t kCellSeconds = 600;
  static constexpr float kCellHeight = 90;  // 600 s x 0.15
  // Cells beyond those that fit, so recycling happens out of sight.
  static constexpr int kSpareCells = 5;
  // A cell is recycled two and a half cell heights beyond the edge.
  static constexpr float kRecycleMargin = 225;
  // Cells go no further than ten cells before the earliest recording and
  // five after now.
  static constexpr int64_t kEarliestSlack = 6000;
  static constexpr int64_t kLatestSlack = 3000;
  // The strip always spans an hour at least.
  static constexpr int64_t kMinimumSpan = 3600;
  // A thumbnail asked for and not answered is asked again after this.
  static constexpr float kThumbnailWaitSeconds = 15;
  // Motion icons closer than this to the one above stay hidden.
  static constexpr int kIconSpacingMinutes = 15;
  static constexpr size_t kMaxCachedKeyFrames = 64;
  enum Direction { kUp = 1, kDown = 2 };

  using Callback = std::function<void(RecordingScrollView*)>;
  using Clock = std::function<int64_t()>;  // epoch s

  static RecordingScrollView* create();
  ~RecordingScrollView() override;
  bool init() override;
  void onEnter() override;
  void update(float dt) override;
  bool onTouchBegan(cocos2d::Touch* touch, cocos2d::Event* event) override;
  void onTouchMoved(cocos2d::Touch* touch, cocos2d::Event* event) override;
  void onTouchEnded(cocos2d::Touch* touch, cocos2d::Event* event) override;

  // Sizes the strip and makes its cells.
  void setup(const cocos2d::Size& size);
  void setRange(int64_t baseTime, int64_t earliestTime, int64_t latestTime);
  // Gives every cell its time and shows the present at the top line.
  void relayout();
  // The oldest recording (epoch s): the strip scrolls no further back.
  void setEarliest(int64_t seconds);
  // Lays the cells out again around a time and puts it on the top line.
  void setTime(int64_t seconds);
  // Moves a time onto the top line (between the earliest and now).
  void scrollToTime(int64_t seconds);
  void setContainerY(float y);

  void setOwner(StripOwner* owner) { owner_ = owner; }
  StripOwner* getOwner() const { return owner_; }
  void setDragBeganCallback(Callback callback) { dragBegan_ = std::move(callback); }
  void setDragEndedCallback(Callback callback) { dragEnded_ = std::move(callback); }
  // At its lower bound: the top line shows the present.
  bool isPinned() const { return pinned_; }
  void setPinned(bool pinned) { pinned_ = pinned; }
  // Touches and updates are ignored while frozen.
  bool isFrozen() const { return frozen_; }
  void setFrozen(bool frozen) { frozen_ = frozen; }
  bool isDragging() const { return dragging_; }
  // The time (epoch s) under the top line.
  int64_t referenceTime() const { return referenceTime_; }

  // What tests and benchmarks read or drive.
  void setClock(Clock clock) { clock_ = std::move(clock); }
  const std::vector<ScrollCell*>& cells() const { return cells_; }
  cocos2d::Node* container() const { return container_; }
  double upperBound() const { return upperBound_; }
  double lowerBound() const { return lowerBound_; }
  int direction() const { return direction_; }
  int64_t baseTime() const { return baseTime_; }
  int64_t earliestTime() const { return earliestTime_; }
  StripThumbnailDecoder& decoder() { return decoder_; }
  // Clip look-ups asked of the owner so far.
  uint64_t lookups() const { return lookups_; }
  size_t cachedKeyFrames() const { return keyFrames_.size(); }

 private:
  struct KeyFrame {
    std::string record;
    AVCodecID codec = AV_CODEC_ID_H264;
    int width = 0;
    int height = 0;
    std::vector<uint8_t> extradata;
  };

  int64_t now() const;
  void computeBounds();
  void placeAt(ScrollCell* cell, int64_t slot);
  void placeCells();
  bool recycleCell();
  void updateReferenceTime();
  void refreshCells();
  int refreshCell(ScrollCell* cell);
  void applyIconRule(size_t k, int result, int* last, int* lastOffset);
  void resetCell(ScrollCell* cell);
  void tickThumbnail(ScrollCell* cell, float dt);
  void requestThumbnail(ScrollCell* cell);
  void onThumbnailData(uint64_t ticket, const std::string& key, NetCameraFileV3* fetcher, const std::string& record);
  bool decodeCached(ScrollCell* cell, const KeyFrame& frame);
  void storeKeyFrame(const std::string& key, KeyFrame frame);
  void takeThumbnails();
  ScrollCell* cellWithTicket(uint64_t ticket) const;
  static std::string keyOf(const RecordedClip& clip);
  static int thumbnailIndex(const RecordedClip& clip);

  StripOwner* owner_ = nullptr;
  Callback dragBegan_;
  Callback dragEnded_;
  cocos2d::Node* container_ = nullptr;
  cocos2d::EventListenerTouchOneByOne* listener_ = nullptr;
  std::vector<ScrollCell*> cells_;  // top first; retained
  int64_t baseTime_ = 0;
  int64_t earliestTime_ = 0;
  int64_t latestTime_ = 0;
  double upperBound_ = 0;
  double lowerBound_ = 0;
  int direction_ = kDown;
  bool dragging_ = false;
  bool pinned_ = false;
  bool frozen_ = false;
  cocos2d::Vec2 touchBegan_;
  int64_t referenceTime_ = 0;
  Clock clock_;
  uint64_t lookups_ = 0;
  uint64_t nextTicket_ = 1;
  bool orderChanged_ = true;
  // Fetched key frames by clip and second, oldest first out.
  std::map<std::string, KeyFrame> keyFrames_;
  std::deque<std::string> keyFrameOrder_;
  // Answers from the engine outlive nothing: they check this is still here.
  std::shared_ptr<RecordingScrollView*> self_;
  StripThumbnailDecoder decoder_;
};
