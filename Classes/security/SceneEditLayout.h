// Creates a scene or changes one: its name and its actions (at most one
// security action, any number of device values taken from the devices'
// model definitions). Rows change the actions in place; nothing is sent
// before Done. A security action whose level is not one of the three is
// shown unset and Done waits for a choice, and saving a scene that
// disarms the home first says so. UI thread only.
#pragma once

#include <string>
#include <vector>

#include "cocos2d.h"
#include "core/bus/EventCustomDelegate.h"
#include "security/AutomationStore.h"
#include "security/SceneParameters.h"
#include "ui/dialogs/AwaitedReply.h"
#include "ui/frame/BaseLayout.h"

class SceneEditLayout : public BaseLayout, public abm::EventCustomDelegate {
 public:
  static constexpr const char* kViewName = "Scene Edit";
  static constexpr const char* kPickListName = "SceneList";
  static constexpr float kRowHeight = 150;

  static SceneEditLayout* create(const cocos2d::Size& size, int sceneId);

  // The place in a device value's value list that shows the value: the
  // last element equal as a boolean (type 0), a whole number (1) or a
  // float (2); 0 without a match.
  static int findValueListIndex(int valueType, const Json::Value& value, const Json::Value& valueList);

  void onEnter() override;
  void onExit() override;
  void onBack(cocos2d::Ref* sender) override;
  void onEvent(EventCustonServerFrame* frame) override;

  void buildList();
  void removeAction(int index);
  void onSave();
  void showAddActionList();
  void showNewSecurityLevels();
  void showDeviceSceneValues(int deviceId);
  void addSecurityAction(int level, const std::string& name);
  void addDeviceAction(int deviceId, const AutomationSceneValue& value);
  // Row pick handlers, also reached by tests: each acts only while the
  // action at index still has the expected type.
  void setSecurityLevel(int index, int level, const std::string& name);
  void setListValue(int index, const Json::Value& value, const std::string& valueName);
  void setItemValue(int index, const std::string& item);
  // The picked value's text in the row of that action, in place.
  void showPicked(int index, const std::string& text);
  void setRangeValue(int index, const Json::Value& value);

  std::vector<AutomationSceneValue> availableSceneValues(int deviceId) const;
  bool hasSecurityAction() const;

  const std::string& sceneName() const { return name_; }
  void setSceneName(const std::string& name) { name_ = name; }
  const std::vector<SceneAction>& actions() const { return actions_; }
  int mode() const { return mode_; }
  bool loaded() const { return loaded_; }

 protected:
  SceneEditLayout() = default;
  bool initWithSize(const cocos2d::Size& size, int sceneId);

 private:
  void addNameRow();
  void addActionButton();
  void addSecurityRow(int index, const Json::Value& operation);
  void addDeviceRow(int index, const SceneAction& action);
  void addListValueRow(int index, const SceneAction& action, const AutomationDevice& device,
                       const AutomationSceneValue& value);
  void addRangeValueRow(int index, const SceneAction& action, const AutomationDevice& device,
                        const AutomationSceneValue& value);
  void addItemsValueRow(int index, const SceneAction& action, const AutomationDevice& device,
                        const AutomationSceneValue& value, const Json::Value& entry);
  cocos2d::ui::Layout* rowFrame(int index, const std::string& title);
  using Tap = std::function<void()>;
  cocos2d::ui::Text* addValueButton(cocos2d::ui::Layout* row, const std::string& label, const std::string& value,
                                    Tap onClick);
  bool hasDeviceAction(int deviceId, const AutomationSceneValue& value) const;
  bool actionIs(int index, int type) const;
  Json::Value& writableOperation(int index);
  void onSceneReply(const Json::Value& reply);
  void onSaveReply(int cmd, const Json::Value& reply);
  void send();
  void backToSceneList();

  cocos2d::Size size_;
  cocos2d::ui::ListView* list_ = nullptr;
  int sceneId_ = 0;
  std::string name_;
  int mode_ = 0;
  std::vector<SceneAction> actions_;
  bool loaded_ = false;
  AwaitedReply wait_;
};
