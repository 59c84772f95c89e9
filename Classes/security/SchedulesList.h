// The recording schedules of one camera, one row each, as the session
// store keeps them (a camera without any records around the clock); a row
// or the add button opens the schedule editor, back returns to the
// camera's settings. In viewer mode the session keeps the list current and
// the screen is the viewer's main content; in camera and hub mode the
// screen asks for the list itself and replaces the running scene, handing
// back to the layer it was given. UI thread only.
#pragma once

#include <functional>
#include <string>

#include "cocos2d.h"
#include "core/bus/EventCustomDelegate.h"
#include "core/session/ScheduleInfo.h"
#include "ui/dialogs/AwaitedReply.h"
#include "ui/frame/BaseLayout.h"
#include "ui/frame/RetainedNode.h"

class SchedulesList : public BaseLayout, public abm::EventCustomDelegate {
 public:
  static constexpr const char* kViewName = "SchedulesList";

  // What the list opens in rooms beside this one; the application shell
  // sets them. Without an editor, rows and the add button open nothing.
  struct Hooks {
    // The editor of the camera's schedule (isEdit: a stored one); returnTo
    // is the list, for camera and hub mode.
    std::function<cocos2d::ui::Layout*(const cocos2d::Size&, const ScheduleInfo&, bool isEdit, int cameraId,
                                       SchedulesList* returnTo)>
        editor;
    // Back in viewer mode: the camera's settings screen; false when none.
    std::function<bool(int cameraId)> openCamera;
  };
  static void setHooks(Hooks hooks);

  static SchedulesList* create(const cocos2d::Size& size, int cameraId);

  // The row text of a stored name: the first of each day code replaced by
  // its text in the current language.
  static std::string displayName(const std::string& name);
  // The record the add button starts from: Monday to Friday, all day.
  static ScheduleInfo newSchedule();

  void setReturnTarget(cocos2d::Node* layer);
  void onEnter() override;
  void onExit() override;
  void refresh() override;
  void onBack(cocos2d::Ref* sender) override;
  void onEvent(EventCustonServerFrame* frame) override;

  void openEditor(int scheduleId);
  void addSchedule();
  int cameraId() const { return cameraId_; }

 protected:
  SchedulesList() = default;
  bool initWithSize(const cocos2d::Size& size, int cameraId);

 private:
  void buildView();
  void showEditor(const ScheduleInfo& schedule, bool isEdit);
  static void showInNewScene(cocos2d::Node* layer);

  cocos2d::Size size_;
  int cameraId_ = 0;
  RetainedNode<cocos2d::Node> returnTarget_;
  AwaitedReply wait_;
};
