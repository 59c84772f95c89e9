// Creates a trigger or changes one: its name, whether it is active, its
// condition (a device, one of its models' value definitions and the value to
// compare with) and the scene it runs. The condition panel is built from
// the value definition the user picked (or, for a stored trigger, the value definition its first
// condition item names). Nothing is sent before Done; saving a trigger
// whose scene disarms the home first says so. UI thread only.
#pragma once

#include <string>
#include <vector>

#include <json/value.h>

#include "cocos2d.h"
#include "core/bus/EventCustomDelegate.h"
#include "security/AutomationStore.h"
#include "security/SceneListLayout.h"
#include "ui/dialogs/AwaitedReply.h"
#include "ui/frame/BaseLayout.h"

class TriggerEditLayout : public BaseLayout, public abm::EventCustomDelegate {
 public:
  static constexpr const char* kPickListName = "TriggerList";

  static TriggerEditLayout* create(const cocos2d::Size& size, int triggerId);

  void onEnter() override;
  void onExit() override;
  void onBack(cocos2d::Ref* sender) override;
  void onEvent(EventCustonServerFrame* frame) override;

  void buildList();
  void onDone();
  void chooseDevice();
  void chooseTriggerValue(int deviceId);
  // The picked value definition of a device becomes the condition, emptied of the old.
  void useTriggerValue(int deviceId, const AutomationTriggerValue& valueDef);
  std::vector<AutomationTriggerValue> collectTriggerValues(int deviceId) const;

  void setTriggerName(const std::string& name) { name_ = name; }
  void setSceneId(int id) { sceneId_ = id; }
  const Json::Value& condition() const { return condition_; }
  const AutomationTriggerValue& valueDef() const { return valueDef_; }
  int sceneId() const { return sceneId_; }
  bool activated() const { return activated_; }
  int mode() const { return mode_; }

 protected:
  TriggerEditLayout() = default;
  bool initWithSize(const cocos2d::Size& size, int triggerId);

 private:
  void addNameRow();
  void addActivatedRow();
  void addConditionRows();
  void addSceneRow();
  void onInfoReply(const Json::Value& reply);
  void onScenesReply(const Json::Value& reply);
  void onSaveReply(int cmd, const Json::Value& reply);
  void readScenes(const Json::Value& reply);
  void send();
  const SceneListEntry* scene(int id) const;

  cocos2d::Size size_;
  cocos2d::ui::ListView* list_ = nullptr;
  int triggerId_ = 0;
  int sceneId_ = 0;
  bool activated_ = true;
  std::string name_;
  Json::Value condition_;
  AutomationTriggerValue valueDef_;  // the value definition the condition panel shows
  int mode_ = 0;
  std::vector<SceneListEntry> scenes_;
  bool conditionLoaded_ = false;
  AwaitedReply wait_;
};
