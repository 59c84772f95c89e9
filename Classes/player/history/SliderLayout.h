// The camera screen's time slider: a track with a progress bar and a ball,
// a date-time label at each end, tick marks standing on the track, and a
// callback while the ball is dragged and one when the touch ends. Its value
// is a whole number from 0 to a maximum (the screen uses seconds into the
// shown page). Widget of the UI thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "cocos2d.h"

class SliderLayout : public cocos2d::ui::Layout {
 public:
  using Callback = std::function<void(SliderLayout*)>;

  // Labels stand this far from the slider's ends, and the track this far
  // from the labels.
  static constexpr float kLabelInset = 5;
  static constexpr float kTrackGap = 15;
  // A touch is taken this far below and above the bar (the bar itself is
  // only a few points high).
  static constexpr float kTouchBelow = 10;
  static constexpr float kTouchAbove = 20;
  // The first move of a drag must go this far; later moves act at once.
  static constexpr int kDragStart = 2;
  static constexpr float kMarkLength = 40;
  static constexpr float kMarkThickness = 5;

  static SliderLayout* create(const cocos2d::Size& size, const std::string& trackImage,
                              const std::string& progressImage, float scale);

  virtual bool init(const cocos2d::Size& size, const std::string& trackImage, const std::string& progressImage,
                    float scale);
  void setContentSize(const cocos2d::Size& size) override;
  void onEnter() override;

  void setValue(int value);
  int getValue() const { return value_; }
  // Below 1 counts as 1: a page in the future or a skewed clock gives the
  // screen a maximum of 0 or less, and every position divides by it.
  void setMaximum(int maximum);
  int getMaximum() const { return maximum_; }

  // Epoch ms shown as "MM/DD/YY" over "hh:mm:ss".
  void setStartTime(int64_t ms);
  void setEndTime(int64_t ms);
  // A date and a time separated by a blank show on two lines; a text
  // without a blank changes nothing.
  void setStartTimeLabel(const std::string& text);
  void setEndTimeLabel(const std::string& text);

  void addTickMark(int position);
  void disableTickMarks() { marksDisabled_ = true; }
  void clearTickMarks();
  bool tickMarksDisabled() const { return marksDisabled_; }

  void setMovedCallback(Callback callback) { moved_ = std::move(callback); }
  void setEndedCallback(Callback callback) { ended_ = std::move(callback); }

  bool isDragging() const { return dragging_; }
  float trackX() const;
  float trackWidth() const;
  cocos2d::ui::ImageView* track() const { return track_; }
  cocos2d::ui::ImageView* progress() const { return progress_; }
  cocos2d::ui::ImageView* ball() const { return ball_; }
  cocos2d::ui::Text* startLabel() const { return startLabel_; }
  cocos2d::ui::Text* endLabel() const { return endLabel_; }

  // Touch handling in the slider's own coordinates.
  bool takesTouchAt(const cocos2d::Vec2& local) const;
  int valueAtX(float localX) const;

 protected:
  SliderLayout() = default;

 private:
  void placeParts();
  static void setTwoLineLabel(cocos2d::ui::Text* label, const std::string& text);

  cocos2d::ui::ImageView* track_ = nullptr;
  cocos2d::ui::ImageView* progress_ = nullptr;
  cocos2d::ui::ImageView* ball_ = nullptr;
  cocos2d::ui::Text* startLabel_ = nullptr;
  cocos2d::ui::Text* endLabel_ = nullptr;
  Callback ended_;
  Callback moved_;
  int maximum_ = 100;
  int value_ = 0;
  int valueAtTouch_ = 0;
  bool dragging_ = false;
  bool marksDisabled_ = false;
  float scale_ = 1;
  float labelWidth_ = 0;
  cocos2d::EventListenerTouchOneByOne* listener_ = nullptr;
};
