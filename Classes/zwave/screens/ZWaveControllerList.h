// The account's Z-Wave controllers by hub name, asked of the server each
// time the screen is shown; a row opens that controller's menu. Each row
// keeps its controller's ids, so a later reply cannot make a row open
// another hub. UI thread only.
#pragma once

#include <cstdint>
#include <functional>

#include <json/value.h>

#include "cocos2d.h"
#include "core/bus/EventCustomDelegate.h"
#include "ui/frame/BaseLayout.h"

class ZWaveControllerList : public BaseLayout, public abm::EventCustomDelegate {
 public:
  static constexpr const char* kViewName = "ZWaveControllerList";
  static constexpr int kOverlaySeconds = 120;
  static constexpr float kRowHeight = 100;

  // The controller menu of a hub (addr id, home id); false when there is
  // none to show.
  using MenuOpener = std::function<bool(int addrId, uint32_t homeId)>;
  static void setMenuOpener(MenuOpener opener);

  static ZWaveControllerList* create(const cocos2d::Size& size);

  virtual bool initWithSize(const cocos2d::Size& size);
  void onEnter() override;
  void onExit() override;
  void onBack(cocos2d::Ref* sender) override;
  void onEvent(EventCustonServerFrame* frame) override;
  void onServerEvent(EventCustonServerFrame* frame);
  void showControllers(const Json::Value& list);
  bool openController(int addrId, uint32_t homeId);

  cocos2d::ui::ListView* list() const { return listView; }

 protected:
  ZWaveControllerList() = default;
  ~ZWaveControllerList() override;

 private:
  cocos2d::ui::ListView* listView = nullptr;
  bool awaiting = false;
};
