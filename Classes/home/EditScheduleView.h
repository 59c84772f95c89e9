// The editor of one recording schedule of a camera: start and end time and
// the weekdays it applies on, saved as a new schedule or a change of a
// stored one, or deleted. Works on its own copy of the record; the stored
// list changes only through the server. The stored name is always the
// summary of what the rows show, so a name in another layout cannot
// corrupt it. UI thread only.
#pragma once

#include <string>

#include "cocos2d.h"
#include "core/bus/EventCustomDelegate.h"
#include "core/session/ScheduleInfo.h"
#include "ui/dialogs/AwaitedReply.h"
#include "ui/frame/BaseLayout.h"
#include "ui/frame/RetainedNode.h"

class EditDateView;
class SelectItem;
class UIEditCellButton;

class EditScheduleView : public BaseLayout, public abm::EventCustomDelegate {
 public:
  static constexpr const char* kStartRow = "Start Time";
  static constexpr const char* kEndRow = "End Time";
  // Bit 15 marks every mask this client saved.
  static constexpr uint16_t kSavedMaskBit = 0x8000;

  // Autoreleased; null when init fails.
  static EditScheduleView* create(const cocos2d::Size& size, const ScheduleInfo& schedule, bool isEdit, int cameraId);
  ~EditScheduleView() override;

  // "HH:MM - HH:MM\n" and the codes of the mask's weekdays, comma-separated.
  static std::string composeName(const std::string& from, const std::string& to, uint16_t mask);
  // The name with the first of each day code in the current language.
  // A four-digit time as stored; anything else (server data) gives fallback.
  // The end may be "2400", the start may not.
  static std::string checkedTime(const std::string& text, bool isEnd);

  // The screen a save, a deletion or back returns to in hub mode.
  void setParentLayout(cocos2d::Node* layout);

  void onEnter() override;
  void onExit() override;
  void onBack(cocos2d::Ref* sender) override;
  void onEvent(EventCustonServerFrame* frame) override;

  void buildEditor();
  void onTimeRowClicked(cocos2d::Ref* row);
  void onTimePicked(cocos2d::Ref* picker);
  void onWeekdayClicked(cocos2d::Ref* item);
  void save();
  void confirmDelete();
  void deleteSchedule();

  const ScheduleInfo& schedule() const { return schedule_; }
  const std::string& name() const { return name_; }
  bool isEdit() const { return isEdit_; }

 protected:
  EditScheduleView() = default;
  bool init(const cocos2d::Size& size, const ScheduleInfo& schedule, bool isEdit, int cameraId);

 private:
  void refreshName();
  void send(int cmd, const std::string& body);
  void leave();
  UIEditCellButton* timeRow(const std::string& rowName, int titleId, const std::string& time);
  static std::string shownTime(const std::string& time);
  static void message(const std::string& text);

  cocos2d::Size size_;
  ScheduleInfo schedule_;
  bool isEdit_ = false;
  int cameraId_ = 0;
  std::string name_;
  RetainedNode<cocos2d::Node> parentLayout_;
  cocos2d::ui::ListView* listView_ = nullptr;
  cocos2d::ui::Layout* container_ = nullptr;  // retained: built once
  cocos2d::ui::Text* summary_ = nullptr;
  UIEditCellButton* startRow_ = nullptr;
  UIEditCellButton* endRow_ = nullptr;
  AwaitedReply wait_;
};
