// The account's triggers, each with an edit and a delete button, and an
// add button in the title bar. A trigger whose device is gone from the
// store (or whose condition does not parse) is shown marked rather than
// deleted behind the user's back; every delete is confirmed. UI thread
// only.
#pragma once

#include <string>
#include <vector>

#include <json/value.h>

#include "cocos2d.h"
#include "security/AutomationListLayout.h"

struct TriggerListEntry {
  std::string name;
  int id = 0;
  bool orphaned = false;  // its device is not in the store
};

class TriggerListLayout : public AutomationListLayout {
 public:
  static constexpr const char* kViewName = "Trigger";
  static constexpr const char* kListViewName = "TriggerList";

  static TriggerListLayout* create(const cocos2d::Size& size);
  // Shows a new list as the viewer's main content; false without a viewer.
  static bool open();

  // The entries of a list reply's "triggerList"; ids that are no whole
  // number from 0 up are left out.
  static std::vector<TriggerListEntry> parseTriggerList(const Json::Value& list, bool (*hasDevice)(int));

  void onEnter() override;
  void onEvent(EventCustonServerFrame* frame) override;

  void buildList();
  void deleteTrigger(int id);
  void openNewTrigger();
  void openTriggerEditor(int id);

  const std::vector<TriggerListEntry>& entries() const { return entries_; }

 protected:
  TriggerListLayout() = default;
  bool initWithSize(const cocos2d::Size& size);

 private:
  void sendDeleteTrigger(int id);

  std::vector<TriggerListEntry> entries_;
};
