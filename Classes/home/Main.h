// The viewer's home screen (account mode 1): the title bar with the home's
// security state, the menu button and the arm-state icon, and a grid of
// tiles (cameras with their last picture, Z-Wave devices, activated hubs,
// Chat and Tutorial). It shows the service's latest system message once
// per start and sign-in, and keeps the grid current with the account's
// lists. Owns its widgets; UI thread only.
#pragma once

#include <string>
#include <vector>

#include "cocos2d.h"
#include "core/bus/EventCustomDelegate.h"
#include "core/session/CameraInfo.h"
#include "ui/frame/BaseLayout.h"

class Main : public BaseLayout, public abm::EventCustomDelegate {
 public:
  // The page of the service's user group; the side menu's Chat row opens it too.
  static constexpr const char* kChatPage = "https://www.example.org/orvendale/community";
  static constexpr float kEnterDelay = 0.05f;

  // Autoreleased; null when its initialisation fails.
  static Main* create(const cocos2d::Size& size);

  virtual bool initWithSize(const cocos2d::Size& size);
  virtual void onEnterDelayed(float dt);
  void onEnter() override;
  void onExit() override;
  void refresh() override;
  void onBackKey() override;
  void onMenuKey() override;
  void onEvent(EventCustonServerFrame* frame) override;

  void buildUI(const cocos2d::Size& size);
  void buildTiles();
  static cocos2d::ui::Layout* layoutTiles(float width, const std::vector<cocos2d::ui::Widget*>& tiles);
  void updateArmState();
  void setTitle(const std::string& title);

  void toggleMenu(cocos2d::Ref* sender);
  void openSecurityPanel(cocos2d::Ref* sender);
  void onCameraTile(cocos2d::Ref* sender);
  void onHubTile(cocos2d::Ref* sender);
  void openChatPage(cocos2d::Ref* sender);
  void openTutorial(cocos2d::Ref* sender);
  // Static: the offer's dialog may outlive the screen that showed it.
  static void requestFirmwareUpdate(const CameraInfo& camera);

  // The file the live player leaves a camera's last picture in.
  static std::string thumbnailPath(const CameraInfo& camera);

  cocos2d::ui::ListView* listView = nullptr;
  cocos2d::ui::ImageView* armIcon = nullptr;

 protected:
  Main() = default;
  ~Main() override;

 private:
  void onListReply(EventCustonServerFrame* frame, bool cameras);
  void onLatestMessage(EventCustonServerFrame* frame);
  void openVideoOrOffer(const CameraInfo& camera);

  cocos2d::Size viewSize;
};
