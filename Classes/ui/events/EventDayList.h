// A list of events one local day at a time (today first), with buttons to
// the previous and next day and the next 60 events fetched when the list is
// scrolled to its end. Each day starts afresh: its pages continue after its
// own last event, a short page ends the day, and a day whose first page
// never came says so instead of looking empty. A row with a recording opens
// the video at the event. What the pages ask for, where back leads and how
// a recording opens are the derived list's. UI thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <json/value.h>

#include "cocos2d.h"
#include "core/bus/EventCustomDelegate.h"
#include "ui/dates/SGTime.h"
#include "ui/events/EventRow.h"
#include "ui/frame/BaseLayout.h"

struct CameraInfo;

class EventDayList : public BaseLayout, public abm::EventCustomDelegate {
 public:
  // The overlay goes quietly after 20 s; the wait ends 2 s later, so a
  // reply that beats the overlay still counts.
  static constexpr float kPendingSeconds = 22.0f;
  static constexpr int kOverlaySeconds = 20;
  static constexpr const char* kPendingKey = "EventDayList::clearPending";
  static constexpr const char* kLoadFailed = "Could not load events - scroll to retry";

  void onEnter() override;
  void onExit() override;
  void onEvent(EventCustonServerFrame* frame) override;

  void showPreviousDay();
  void showNextDay();
  void onListScrolled(cocos2d::Ref* sender, cocos2d::ui::ScrollView::EventType type);
  void requestEventPage(const std::string& date, int32_t afterId);
  void openEventClip(cocos2d::Ref* row);
  cocos2d::ui::Widget* createEventRow(const EventRow& record);

  std::string currentDate() const { return day_.getDateString(); }
  const std::vector<EventRow>& records() const { return records_; }
  bool isPending() const { return pending_; }
  bool isDayComplete() const { return dayComplete_; }

  cocos2d::ui::ListView* listView = nullptr;
  cocos2d::ui::Button* previousButton = nullptr;
  cocos2d::ui::Button* nextButton = nullptr;
  cocos2d::ui::Text* dateLabel = nullptr;

 protected:
  EventDayList() = default;
  ~EventDayList() override;

  bool initDayList(const cocos2d::Size& size, const std::string& name);
  // The request 66 body of one page of the day.
  virtual Json::Value pageBody(const std::string& date, int32_t afterId) const = 0;
  // Shows the camera's recording from startMs (epoch ms).
  virtual void openRecording(const CameraInfo& camera, int64_t startMs) = 0;
  // How events are read (icons, recording expiry) and rows drawn (a
  // camera's list shows how long each recording is kept).
  virtual EventRow::Rules rules() const { return EventRow::Rules::kAccount; }
  // Shows the records of a reply not shown yet; all at once unless the
  // derived list spreads them over frames with showRows.
  virtual void presentRows() { showRows(records_.size()); }
  // The list was emptied for another day.
  virtual void onDayCleared() {}
  // OK on the question whether to buy storage for an expired recording.
  virtual void openCloudStorage() {}
  // Builds up to `most` of the records not shown yet; how many remain.
  size_t showRows(size_t most);
  // Now, in epoch seconds; tests of the expiry set it.
  virtual int64_t nowSeconds() const;

 private:
  void clearPending(float dt);
  void startDay();
  void updateDateLabel();
  bool isBeforeToday() const;

  cocos2d::Size size_;
  SGTime day_;
  std::vector<EventRow> records_;  // the current day's, in the order received
  size_t shown_ = 0;
  bool pending_ = false;
  bool dayComplete_ = false;  // a page shorter than a full one came
  bool answered_ = false;     // some page of the current day came
};
