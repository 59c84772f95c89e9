// The first-run tutorial: five swipeable pages with page dots and a skip
// button, the closing page, and the tutorial's own sign-up (form, e-mail
// check, sign-up 15, lookup 5, login 17). UI thread only.
#pragma once

#include <string>

#include <json/value.h>

#include "cocos2d.h"
#include "account/SignUpFlow.h"
#include "core/bus/EventCustomDelegate.h"

class BottomPaging;
class TopBar;
class UIEditInfoCellLayout;

class TutorialScene : public cocos2d::ui::Layout, public abm::EventCustomDelegate {
 public:
  static constexpr int kPageCount = 5;
  static constexpr int kOverlaySeconds = 120;
  static constexpr float kPageMoveSeconds = 0.2f;

  // Where the page dots and the skip button sit for a screen height.
  struct Placement {
    cocos2d::Vec2 dots;
    cocos2d::Vec2 skip;
  };
  static Placement placementFor(float width, float height);

  // Autoreleased; null when it cannot be built.
  static TutorialScene* create(const cocos2d::Size& size, bool openedFromApp = false);
  virtual bool initWithSize(const cocos2d::Size& size, bool openedFromApp);
  void onEnter() override;
  void onExit() override;
  bool onTouchBegan(cocos2d::Touch* touch, cocos2d::Event* event) override;
  void onTouchMoved(cocos2d::Touch*, cocos2d::Event*) override {}
  void onTouchEnded(cocos2d::Touch* touch, cocos2d::Event* event) override;
  void onTouchCancelled(cocos2d::Touch* touch, cocos2d::Event* event) override;
  void onEvent(EventCustonServerFrame* frame) override;

  void goToPage(int page);
  void onSkip();
  void showClosingPage();
  void buildPage1();
  void buildPage2();
  void buildPage3();
  void buildPage4();
  void buildPage5();
  void addTouchListener();

  // The sign-up pages.
  void showSignUpForm();
  void showEmailCheck();
  void onNext();
  void sendRegister();
  void sendLookup();
  // Leaves the half-made session for the login screen.
  static void logout();

  int getCurrentPage() const { return currentPage_; }
  bool isSwipeLocked() const { return swipeLocked_; }
  bool isOpenedFromApp() const { return openedFromApp_; }
  const std::string& getStoredEmail() const { return signUp_.email(); }
  bool hasStoredPassword() const { return signUp_.hasPassword(); }
  cocos2d::ui::Button* getSkipButton() const { return skipButton_; }
  BottomPaging* getPaging() const { return paging_; }

 protected:
  TutorialScene() = default;

 private:
  cocos2d::ui::Layout* pagePanel(int page) const { return pages_[page - 1]; }
  void startPage(int page);
  void setSkipText(int textId);
  // Stacks rows and pictures from the top of a page panel down.
  float addText(cocos2d::ui::Layout* panel, int textId, float top, float x, float width, int fontSize);
  float addPicture(cocos2d::ui::Layout* panel, const std::string& image, float top, float x, float scale);
  void clearForFormPage();
  cocos2d::ui::Button* addFormButton(int textId, float y);
  void addSocialRow();
  SignUpFlow::Screen signUpScreen();

  bool openedFromApp_ = false;
  cocos2d::ui::Layout* strip_ = nullptr;
  cocos2d::ui::Layout* pages_[kPageCount] = {};
  BottomPaging* paging_ = nullptr;
  cocos2d::ui::Button* skipButton_ = nullptr;
  int currentPage_ = 1;
  cocos2d::Vec2 touchStart_;
  bool swipeLocked_ = false;

  TopBar* titleBar_ = nullptr;
  UIEditInfoCellLayout* emailField_ = nullptr;
  UIEditInfoCellLayout* passwordField_ = nullptr;
  SignUpFlow signUp_{signUpScreen()};
};
