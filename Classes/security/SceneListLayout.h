// The account's scenes: in run mode a tap runs a scene (after a question
// when it arms or disarms the home), in manage mode each row edits or
// deletes its scene and the title bar adds one. A scene that can no longer
// do anything (its devices are gone from the store, or its actions do not
// parse) is never deleted behind the user's back: run mode leaves it out,
// manage mode shows it greyed so the user can delete it. Every delete is
// confirmed, with a warning when a trigger runs the scene. UI thread only.
#pragma once

#include <string>
#include <vector>

#include <json/value.h>

#include "cocos2d.h"
#include "security/AutomationListLayout.h"

enum SceneListMode { kSceneListRun = 0, kSceneListManage = 1 };

struct SceneListEntry {
  std::string name;
  int id = 0;
  bool usable = true;      // it still has an action it can carry out
  bool hasSecurity = false;
  int armLevel = 0;        // the level its security action sets (1..3), 0: none known
};

class SceneListLayout : public AutomationListLayout {
 public:
  static constexpr const char* kViewName = "Scene";
  static constexpr const char* kModuleName = "Scene";
  static constexpr const char* kListViewName = "SceneList";

  static SceneListLayout* create(const cocos2d::Size& size, int mode);
  // Shows a new list as the viewer's main content; false without a viewer.
  static bool open(int mode, const std::string& view);

  // The entries of a list reply's "sceneList"; ids that are no whole
  // number from 0 up are left out.
  static std::vector<SceneListEntry> parseSceneList(const Json::Value& list, bool (*hasDevice)(int));

  void onEnter() override;
  void onEvent(EventCustonServerFrame* frame) override;

  void buildList(int mode);
  void runScene(int id);
  void deleteScene(int id);
  void openNewScene();
  void openSceneEditor(int id);

  int mode() const { return mode_; }
  const std::vector<SceneListEntry>& entries() const { return entries_; }
  const std::vector<int>& triggerSceneIds() const { return triggerSceneIds_; }

 protected:
  SceneListLayout() = default;
  bool initWithSize(const cocos2d::Size& size, int mode);

 private:
  void onListReply(const Json::Value& reply);
  void onTriggerListReply(const Json::Value& reply);
  void onRunReply(const Json::Value& reply);
  void onDeleteReply(const Json::Value& reply);
  void buildManageRows();
  void buildRunRows();
  const SceneListEntry* entry(int id) const;
  void sendRunScene(int id);
  void sendDeleteScene(int id);

  int mode_ = kSceneListRun;
  std::vector<SceneListEntry> entries_;
  std::vector<int> triggerSceneIds_;
};
