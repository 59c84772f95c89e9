// One ten-minute cell of the recording timeline strip: its start time as a
// 12-hour label, a ruler of ten minute ticks styled by what each minute
// holds, and the motion icon of the first motion clip in it, which turns
// into that clip's thumbnail. The strip recycles cells as it scrolls; a
// reset gives the cell a new ticket so late answers for its old place are
// recognised. UI thread only.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "cocos2d.h"
#include "player/recorded/RecordedClip.h"

class ScrollCell : public cocos2d::Node {
 public:
  static constexpr int kTicks = 10;
  static constexpr const char* kMotionImage = "video-motion-bg-iocn.png";
  static constexpr float kLabelX = 30;
  static constexpr float kLabelGap = 10;
  static constexpr float kIconInset = 150;
  static constexpr float kTickThickness = 8;

  enum TickStyle { kNothing = 0, kRecorded = 1, kMotion = 2, kOffline = 3, kExpiring = 4 };
  enum ThumbnailState { kIdle = 0, kRequested = 1, kReceived = 2 };

  static ScrollCell* create(const cocos2d::Size& size);
  bool init() override;

  // The cell's start time (epoch s), -1 for a cell outside the strip's range.
  void setTime(int64_t seconds);
  int64_t time() const { return time_; }
  std::string labelText() const;
  // Back to an empty cell for another place: no clip, no thumbnail, the
  // plain motion icon hidden, every tick looked up again.
  void reset();

  void setTickState(int tick, int style);  // tick 1..10
  int tickState(int tick) const { return tickStyles_[tick - 1]; }
  cocos2d::Node* tick(int tick) const { return ticks_[tick - 1]; }

  // Attaches the motion clip found at a minute (0..9) of the cell; the same
  // clip again keeps its thumbnail.
  void setMotionClip(const RecordedClip& clip, int minute);
  bool hasMotionClip() const { return hasClip_; }
  const RecordedClip& motionClip() const { return clip_; }
  void clearMotionClip();
  int iconMinute() const { return iconMinute_; }
  bool iconShown() const { return icon_->isVisible(); }
  void showIcon(bool shown) { icon_->setVisible(shown); }
  cocos2d::Sprite* icon() const { return icon_; }
  // True when the point (the cell's parent's space) lies on the shown icon.
  bool iconContains(const cocos2d::Vec2& pointInParent) const;
  // The thumbnail's pixels replace the motion image, kIconWidth wide.
  bool applyThumbnail(const std::vector<uint8_t>& rgba, int width, int height);
  bool showsThumbnail() const { return showsThumbnail_; }

  // Thumbnail bookkeeping, driven by the strip.
  int thumbnailState = kIdle;
  float countdown = 0;
  uint64_t ticket() const { return ticket_; }
  void setTicket(uint64_t ticket) { ticket_ = ticket; }
  // The cell's place in time (epoch s), kept while it shows -1.
  int64_t slotTime = 0;
  // The owner's revision and time the ticks were last looked up for.
  uint64_t refreshedRevision = 0;
  int64_t refreshedTime = -2;
  int refreshResult = 1;

 private:
  int64_t time_ = -1;
  cocos2d::ui::Text* label_ = nullptr;
  cocos2d::Sprite* icon_ = nullptr;
  cocos2d::Node* line_ = nullptr;
  std::array<cocos2d::Node*, kTicks> ticks_{};
  std::array<int, kTicks> tickStyles_{};
  RecordedClip clip_;
  bool hasClip_ = false;
  int iconMinute_ = 0;
  bool showsThumbnail_ = false;
  uint64_t ticket_ = 0;
};
