/*
 * Shows a five-page introduction turned by swiping and then, in the same layer, offers login or
 * leads through the sign-up form and the e-mail check. initWithSize lays the pages side by side in
 * one strip, and goToPage slides that strip. Skip returns to the app when the tutorial was opened
 * from there; otherwise it puts up the closing bar, where sign-up starts. Changing to the closing
 * bar or a form page removes all children and nulls the stored pointers to them, so code that can
 * run later must expect null. signUp_ carries the sign-up conversation and gets its frames through
 * onEvent.
 */
#include "account/TutorialScene.h"

#include <cmath>

#include "account/AccountTextIds.h"
#include "account/LoginScene.h"
#include "account/OauthLogin.h"
#include "account/RegisterScene.h"
#include "core/base/FrameCmd.h"
#include "core/base/JsonFields.h"
#include "core/base/JsonText.h"
#include "core/bus/EventCustonListenerManager.h"
#include "core/bus/EventCustonServerFrame.h"
#include "core/session/AccountData.h"
#include "core/session/ServerChangeMgr.h"
#include "core/session/SessionLogout.h"
#include "ui/base/LayoutValues.h"
#include "ui/base/UITemplateLayout.h"
#include "ui/dialogs/LoadingLayer.h"
#include "ui/dialogs/PopListView.h"
#include "ui/frame/GlobalMethod.h"
#include "ui/lists/UIEditInfoCellLayout.h"
#include "ui/texts/CommonTextIds.h"
#include "ui/texts/LanguageManager.h"
#include "ui/widgets/BottomButton.h"
#include "ui/widgets/BottomPaging.h"
#include "ui/widgets/TopBar.h"

namespace {

constexpr int kTextSkip = 14;
constexpr int kTextSignUp = 31;
constexpr int kStandardFont = 32;
constexpr int kSmallFont = 22;
constexpr float kGap = 16;
constexpr const char* kFont = "fonts/arial.ttf";
constexpr const char* kOrRow = "──────────── OR ────────────";

// Pictures shrink with the screen height (the page-2 steps serve all pages).
float pictureScale(float height) {
  // The bounds are exclusive: a height of exactly 1300 gives 0.8, 1130 gives 0.7 and 900 gives
  // 0.6.
  if (height > 1300) return 1.0f;
  if (height > 1130) return 0.8f;
  if (height > 900) return 0.7f;
  return 0.6f;
}

void replaceScene(cocos2d::Scene* scene) {
  // A factory that returned null leaves the current scene running.
  if (scene) cocos2d::Director::getInstance()->replaceScene(scene);
}

}  // namespace

// Picks the places of the page dots and the skip button from the height of the whole layer, in
// four bands whose lower bounds are exclusive. At a height of 1400 the dots are at 1320 * 0.1 =
// 132 and skip at about 79.
TutorialScene::Placement TutorialScene::placementFor(float width, float height) {
  Placement p;
  if (height > 1300) {
    p.dots = cocos2d::Vec2(0, (height - 80) * 0.1f);
    p.skip = cocos2d::Vec2(width - 100, (height - 80) * 0.06f);
  } else if (height > 1130) {
    // Whole-number division throughout: height 1200 gives d = 35, dots at 11 + 80 = 91 and skip at
    // 17 + 50 = 67.
    int d = static_cast<int>((height - 1130) / 2);
    p.dots = cocos2d::Vec2(0, static_cast<float>(d / 3 + 80));
    p.skip = cocos2d::Vec2(width - 100, static_cast<float>(d / 2 + 50));
  } else if (height > 900) {
    // Height 1000 gives e = 50, dots at 25 + 20 = 45 and skip at 25 + 40 = 65.
    int e = static_cast<int>((height - 900) / 2);
    p.dots = cocos2d::Vec2(0, static_cast<float>(e / 2 + 20));
    p.skip = cocos2d::Vec2(width - 100, static_cast<float>(e / 2 + 40));
  } else {
    p.dots = cocos2d::Vec2(0, 20);
    p.skip = cocos2d::Vec2(width - 100, 40);
  }
  return p;
}

// Returns null, with the layer deleted, when initWithSize refuses. Otherwise the layer is
// autoreleased, so the caller must add it to a parent or retain it.
TutorialScene* TutorialScene::create(const cocos2d::Size& size, bool openedFromApp) {
  auto* layer = new (std::nothrow) TutorialScene();
  if (layer && layer->initWithSize(size, openedFromApp)) {
    layer->autorelease();
    return layer;
  }
  delete layer;
  return nullptr;
}

bool TutorialScene::initWithSize(const cocos2d::Size& size, bool openedFromApp) {
  if (size.width <= 0 || size.height <= 0) return false;
  if (!cocos2d::ui::Layout::init()) return false;
  openedFromApp_ = openedFromApp;
  // A tutorial opened from the running app leaves the link where it is; otherwise sign-up has to
  // start from the default server.
  if (!openedFromApp) ServerChangeMgr::getInstance()->resetToDefaultServer();
  setName("TutorialScene");
  setContentSize(size);

  auto* background = cocos2d::ui::ImageView::create(backgroundImage);
  background->setContentSize(size);
  background->ignoreContentAdaptWithSize(false);
  background->setPosition(cocos2d::Vec2(size.width / 2, size.height / 2));
  addChild(background, -1);

  // The strip is 80 shorter than the layer and starts at 40, which leaves a margin of 40 above and
  // below the pages.
  cocos2d::Size pageSize(size.width, size.height - 80);
  strip_ = cocos2d::ui::Layout::create();
  strip_->setName("strip");
  strip_->setContentSize(pageSize);
  strip_->setPosition(cocos2d::Vec2(0, 40));
  addChild(strip_);
  for (int n = 1; n <= kPageCount; ++n) {
    auto* page = cocos2d::ui::Layout::create();
    page->setName("page" + std::to_string(n));
    page->setContentSize(pageSize);
    // Pages count from 1 but the array from 0. With a width of 640, page 3 sits at x = 1280 and is
    // stored at index 2.
    page->setPosition(cocos2d::Vec2((n - 1) * size.width, 0));
    strip_->addChild(page);
    pages_[n - 1] = page;
  }

  paging_ = BottomPaging::create(cocos2d::Size(size.width, 50), kPageCount, 1);
  paging_->setName("paging");
  paging_->setAnchorPoint(cocos2d::Vec2::ZERO);
  paging_->setPosition(cocos2d::Vec2(0, 30));
  addChild(paging_);

  skipButton_ = cocos2d::ui::Button::create();
  skipButton_->setName("skip");
  skipButton_->setTitleFontName(kFont);
  skipButton_->setTitleFontSize(kStandardFont);
  skipButton_->setTitleText(getLangString(kTextSkip));
  skipButton_->setTitleColor(cocos2d::Color3B::WHITE);
  skipButton_->setPosition(cocos2d::Vec2(size.width - 100, 50));
  skipButton_->addClickEventListener([this](cocos2d::Ref*) { onSkip(); });
  addChild(skipButton_);

  // The strip, the dots and the skip button must exist before this point: each build step goes
  // through startPage, which uses paging_ without a check, and buildPage1 moves the dots and the
  // button to their final places.
  buildPage1();
  buildPage2();
  buildPage3();
  buildPage4();
  buildPage5();
  // This has to follow the build steps, since startPage writes its own caption each time. goToPage
  // leaves the caption alone when opened from the app, so this one lasts.
  if (openedFromApp_) {
    skipButton_->setTitleText(getLangString(kTextDone));
    skipButton_->setTitleColor(cocos2d::Color3B::WHITE);
  }
  currentPage_ = 1;
  // Building left page 5 marked as current; this puts the page number, the dots and the strip back
  // to the first page.
  goToPage(1);
  return true;
}

void TutorialScene::onEnter() {
  cocos2d::ui::Layout::onEnter();
  addTouchListener();
  abm::EventCustonListenerManager::getInstance()->addListener(this);
}

void TutorialScene::onExit() {
  cocos2d::ui::Layout::onExit();
  // onEnter adds a new touch listener each time, so the old one is removed here; otherwise one
  // swipe would be handled twice after the layer is entered again.
  getEventDispatcher()->removeEventListenersForTarget(this);
  abm::EventCustonListenerManager::getInstance()->removeListener(this);
}

void TutorialScene::setSkipText(int textId) {
  // The button is gone once the closing bar or a form page is up.
  if (!skipButton_) return;
  skipButton_->setTitleText(getLangString(textId));
  skipButton_->setTitleColor(cocos2d::Color3B::WHITE);
}

// Sets the page number, the dots and the caption while the pages are being built; it does not move
// the strip.
void TutorialScene::startPage(int page) {
  currentPage_ = page;
  paging_->setCurrentPage(page);
  setSkipText(page < kPageCount ? kTextSkip : kTextNext);
}

void TutorialScene::goToPage(int page) {
  // A page outside 1 to kPageCount is ignored, and so is a call after the strip has been removed.
  if (page < 1 || page > kPageCount || !strip_) return;
  // The strip moves left by one width per page: at width 640, page 3 needs x = -1280, which brings
  // the panel at 1280 to the left edge.
  float x = -(page - 1) * strip_->getContentSize().width;
  // A quick second swipe can arrive during a move; stopping it keeps two moves from pulling at the
  // strip. The new target is absolute, so the strip still lands exactly on a page.
  strip_->stopAllActions();
  strip_->runAction(cocos2d::MoveTo::create(kPageMoveSeconds, cocos2d::Vec2(x, 40)));
  currentPage_ = page;
  if (!openedFromApp_) setSkipText(page < kPageCount ? kTextSkip : kTextNext);
  if (paging_) paging_->setCurrentPage(page);
}

// Hangs a text row from top, centred on x, and returns the top for the next item. A row that
// measures 80 placed at 1000 returns 1000 - 80 - 16 = 904, so callers stack items by passing the
// result on.
float TutorialScene::addText(cocos2d::ui::Layout* panel, int textId, float top, float x, float width,
                             int fontSize) {
  UITemplateLayout* row = UITemplateLayout::create();
  row->initTextRow(cocos2d::Size(width, 80), getLangString(textId), fontSize);
  row->setName("text" + std::to_string(textId));
  row->setAnchorPoint(cocos2d::Vec2(0.5f, 1));
  row->setPosition(cocos2d::Vec2(x, top));
  panel->addChild(row);
  return top - row->getContentSize().height - kGap;
}

float TutorialScene::addPicture(cocos2d::ui::Layout* panel, const std::string& image, float top, float x,
                                float scale) {
  auto* picture = cocos2d::ui::ImageView::create(image);
  picture->setName(image);
  picture->setScale(scale);
  picture->setAnchorPoint(cocos2d::Vec2(0.5f, 1));
  picture->setPosition(cocos2d::Vec2(x, top));
  panel->addChild(picture);
  // setScale leaves the content size unscaled, so the height is multiplied here: a picture 300
  // high at 0.5 from top 900 takes 150 and returns 734.
  return top - picture->getContentSize().height * scale - kGap;
}

void TutorialScene::buildPage1() {
  startPage(1);
  cocos2d::ui::Layout* panel = pagePanel(1);
  cocos2d::Size size = panel->getContentSize();
  // The size limits refer to the whole layer, not to the panel, which is 80 lower.
  float height = getContentSize().height;
  bool small = height <= 1130;
  int font = small ? kSmallFont - 2 : kSmallFont;
  float top = addText(panel, 52, size.height - kGap, size.width / 2, size.width, kStandardFont);
  // Below the title the page splits into two columns that start at the same top. At width 640
  // their centres are 160 and 480, and left and right then run down independently.
  float half = size.width / 2;
  float left = addText(panel, 53, top, half / 2, half, font);
  left = addPicture(panel, "pagicon1.png", left, half / 2, small ? 0.8f : 1.0f);
  addText(panel, 55, left, half / 2, half, font);
  float right = addText(panel, 54, top, half + half / 2, half, font);
  addPicture(panel, "pagicon4.png", right, half + half / 2, small ? 0.75f : 1.0f);

  // Replaces the provisional places given in initWithSize. It is done once, because the dots and
  // the button belong to the layer and do not move with the strip.
  Placement placement = placementFor(getContentSize().width, height);
  paging_->setPosition(placement.dots);
  skipButton_->setPosition(placement.skip);
}

void TutorialScene::buildPage2() {
  startPage(2);
  cocos2d::ui::Layout* panel = pagePanel(2);
  cocos2d::Size size = panel->getContentSize();
  float top = addText(panel, 56, size.height - kGap, size.width / 2, size.width, kStandardFont);
  addPicture(panel, "pagicon3.png", top, size.width / 2, pictureScale(getContentSize().height));
}

void TutorialScene::buildPage3() {
  startPage(3);
  cocos2d::ui::Layout* panel = pagePanel(3);
  cocos2d::Size size = panel->getContentSize();
  float top = addText(panel, 57, size.height - kGap, size.width / 2, size.width, kStandardFont);
  addPicture(panel, "pagicon5.png", top, size.width / 2, pictureScale(getContentSize().height));
}

void TutorialScene::buildPage4() {
  startPage(4);
  cocos2d::ui::Layout* panel = pagePanel(4);
  cocos2d::Size size = panel->getContentSize();
  float scale = pictureScale(getContentSize().height);
  float x = size.width / 2;
  // top is handed from item to item down the page; the last result is dropped because nothing
  // follows it.
  float top = addText(panel, 58, size.height - kGap, x, size.width, kStandardFont);
  top = addText(panel, 59, top, x, size.width, kSmallFont);
  top = addPicture(panel, "pagicon6.png", top, x, scale);
  top = addText(panel, 60, top, x, size.width, kSmallFont);
  addPicture(panel, "pagicon7.png", top, x, scale);
}

void TutorialScene::buildPage5() {
  startPage(5);
  cocos2d::ui::Layout* panel = pagePanel(5);
  cocos2d::Size size = panel->getContentSize();
  float scale = pictureScale(getContentSize().height);
  float x = size.width / 2;
  float top = addText(panel, 61, size.height - kGap, x, size.width, kStandardFont);
  top = addPicture(panel, "pagicon9.png", top, x, scale);
  top = addText(panel, 62, top, x, size.width, kSmallFont);
  addPicture(panel, "pagicon8.png", top, x, scale);
}

void TutorialScene::addTouchListener() {
  auto* listener = cocos2d::EventListenerTouchOneByOne::create();
  listener->setSwallowTouches(true);
  listener->onTouchBegan = [this](cocos2d::Touch* t, cocos2d::Event* e) { return onTouchBegan(t, e); };
  listener->onTouchMoved = [this](cocos2d::Touch* t, cocos2d::Event* e) { onTouchMoved(t, e); };
  listener->onTouchEnded = [this](cocos2d::Touch* t, cocos2d::Event* e) { onTouchEnded(t, e); };
  listener->onTouchCancelled = [this](cocos2d::Touch* t, cocos2d::Event* e) { onTouchCancelled(t, e); };
  // With scene-graph priority the nodes drawn above the layer are asked first, so the buttons
  // still get their clicks although this listener swallows what it claims.
  getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener, this);
}

bool TutorialScene::onTouchBegan(cocos2d::Touch* touch, cocos2d::Event*) {
  // Returning false leaves the touch unclaimed, so no move or end of it is delivered here.
  if (swipeLocked_) return false;
  cocos2d::Vec2 point = convertToNodeSpace(touch->getLocation());
  cocos2d::Size size = getContentSize();
  if (point.x < 0 || point.y < 0 || point.x > size.width || point.y > size.height) return false;
  // Kept in the layer's own coordinates, the same space onTouchEnded measures in.
  touchStart_ = point;
  return true;
}

// Any horizontal movement turns the page: there is no minimum distance.
void TutorialScene::onTouchEnded(cocos2d::Touch* touch, cocos2d::Event*) {
  // Tested again because the pages may have been replaced between the start and the end of the
  // touch.
  if (swipeLocked_) return;
  float dx = convertToNodeSpace(touch->getLocation()).x - touchStart_.x;
  // A finger moving right goes back a page and one moving left goes on. A tap with no horizontal
  // movement does nothing, nor does a swipe past either end.
  if (dx > 0 && currentPage_ > 1) {
    goToPage(currentPage_ - 1);
  } else if (dx < 0 && currentPage_ < kPageCount) {
    goToPage(currentPage_ + 1);
  }
}

// An interrupted touch counts as finished, so the movement made so far still turns the page.
void TutorialScene::onTouchCancelled(cocos2d::Touch* touch, cocos2d::Event* event) { onTouchEnded(touch, event); }

void TutorialScene::onSkip() {
  if (openedFromApp_) {
    GlobalMethod::getInstance()->showMain();
    return;
  }
  showClosingPage();
}

void TutorialScene::showClosingPage() {
  swipeLocked_ = true;
  removeAllChildren();
  // removeAllChildren has released these widgets, so the pointers would dangle; a null strip_ also
  // makes goToPage return at once.
  strip_ = nullptr;
  paging_ = nullptr;
  skipButton_ = nullptr;
  for (auto*& page : pages_) page = nullptr;
  cocos2d::Size size = getContentSize();
  auto* background = cocos2d::ui::ImageView::create(backgroundImage);
  background->setContentSize(size);
  background->ignoreContentAdaptWithSize(false);
  background->setPosition(cocos2d::Vec2(size.width / 2, size.height / 2));
  addChild(background, -1);
  BottomButton* bar = BottomButton::create(
      cocos2d::Size(size.width, 60), getLangString(kTextLogin), getLangString(kTextSignUp),
      [](cocos2d::Ref*) { replaceScene(LoginScene::createScene()); }, [this](cocos2d::Ref*) { showSignUpForm(); });
  bar->setName("closing");
  bar->setPosition(cocos2d::Vec2(0, 20));
  addChild(bar);
}

// --- Sign-up pages ------------------------------------------------------------

void TutorialScene::clearForFormPage() {
  swipeLocked_ = true;
  removeAllChildren();
  strip_ = nullptr;
  paging_ = nullptr;
  skipButton_ = nullptr;
  for (auto*& page : pages_) page = nullptr;
  // The fields were children too; the page being built assigns the ones it needs, and null marks
  // the others as absent.
  emailField_ = nullptr;
  passwordField_ = nullptr;
  cocos2d::Size size = getContentSize();
  auto* background = cocos2d::ui::ImageView::create(backgroundImage);
  background->setContentSize(size);
  background->ignoreContentAdaptWithSize(false);
  background->setPosition(cocos2d::Vec2(size.width / 2, size.height / 2));
  addChild(background, -1);
  titleBar_ = TopBar::createWithTitle(getLangString(kTextRegistrationTitle));
  titleBar_->setName("topBar");
  titleBar_->setPosition(cocos2d::Vec2(0, size.height - topBarHeight));
  addChild(titleBar_);
}

cocos2d::ui::Button* TutorialScene::addFormButton(int textId, float y) {
  auto* button = cocos2d::ui::Button::create("Login_Submit_button.png");
  button->setTitleText(getLangString(textId));
  button->setTitleFontName(kFont);
  button->setTitleFontSize(kStandardFont);
  // Leaves 50 between the button and the right edge: at width 640, a button 200 wide is centred at
  // 640 - 100 - 50 = 490.
  button->setPosition(cocos2d::Vec2(getContentSize().width - button->getContentSize().width / 2 - 50, y));
  addChild(button);
  return button;
}

void TutorialScene::addSocialRow() {
  cocos2d::Size size = getContentSize();
  auto* panel = cocos2d::ui::Layout::create();
  panel->setName("social");
  panel->setContentSize(cocos2d::Size(size.width, 120));
  panel->setPosition(cocos2d::Vec2(0, 60));
  struct Social {
    const char* image;
    const char* path;
    const char* name;
    // Centre of the button as a fraction of the width: at 640 the three stand at 128, 320 and 512.
    float share;
  };
  const Social socials[] = {{"Login_Twitter_button.png", "/auth/twitter", "twitter", 0.2f},
                            {"Login_Facebook_button.png", "/auth/facebook", "facebook", 0.5f},
                            {"Login_G_Plus_button.png", "/auth/google", "google", 0.8f}};
  for (const Social& s : socials) {
    auto* button = cocos2d::ui::Button::create(s.image);
    button->setName(s.name);
    button->setPosition(cocos2d::Vec2(size.width * s.share, 60));
    // The listener needs its own copy, as it runs after this loop and its table are gone.
    std::string path = s.path;
    button->addClickEventListener([path](cocos2d::Ref*) { replaceScene(OauthLogin::createScene(path)); });
    panel->addChild(button);
  }
  addChild(panel);
}

void TutorialScene::showSignUpForm() {
  clearForFormPage();
  cocos2d::Size size = getContentSize();
  auto* back = cocos2d::ui::Button::create("pub_back.png");
  back->setName("back");
  back->addClickEventListener([](cocos2d::Ref*) { replaceScene(LoginScene::createScene()); });
  titleBar_->setLeftButton(back);

  float barY = titleBar_->getPositionY();
  // The field starts with the stored address, so coming back from the e-mail check or a refused
  // registration does not lose it. The password field starts empty and has to be typed again.
  emailField_ = UIEditInfoCellLayout::createField(cocos2d::Size(size.width, 100), getLangString(kTextEmail),
                                                  signUp_.email(), "login_input_box.png");
  emailField_->setName("email");
  emailField_->setPosition(cocos2d::Vec2(0, 0.8f * barY));
  addChild(emailField_);
  passwordField_ = UIEditInfoCellLayout::createField(cocos2d::Size(size.width, 100), getLangString(kTextPassword),
                                                     "", "login_input_box.png");
  passwordField_->setName("password");
  passwordField_->setInputFlag(0);
  passwordField_->setPosition(cocos2d::Vec2(0, emailField_->getPositionY() - 100));
  addChild(passwordField_);

  cocos2d::ui::Button* next = addFormButton(kTextNext, 0.4f * size.height);
  next->setName("next");
  next->addClickEventListener([this](cocos2d::Ref*) { onNext(); });

  UITemplateLayout* orRow = UITemplateLayout::create();
  orRow->initTextRow(cocos2d::Size(size.width, 40), kOrRow, kSmallFont);
  orRow->setName("or");
  orRow->setPosition(cocos2d::Vec2(0, 0.25f * size.height));
  addChild(orRow);
  addSocialRow();
}

void TutorialScene::showEmailCheck() {
  clearForFormPage();
  cocos2d::Size size = getContentSize();
  auto* back = cocos2d::ui::Button::create("pub_back.png");
  back->setName("back");
  back->addClickEventListener([this](cocos2d::Ref*) { showSignUpForm(); });
  titleBar_->setLeftButton(back);

  UITemplateLayout* prompt = UITemplateLayout::create();
  prompt->initTextRow(cocos2d::Size(size.width, 50), getLangString(kTextEmailAgain), kSmallFont);
  prompt->setName("prompt");
  prompt->setPosition(cocos2d::Vec2(0, 0.55f * size.height + 100));
  addChild(prompt);

  // emailField_ now means the box for the repeated address, which sendRegister compares;
  // passwordField_ stays null, so onNext does nothing on this page.
  emailField_ = UIEditInfoCellLayout::createField(cocos2d::Size(size.width, 100), getLangString(kTextEmailCheck),
                                                  "", "login_input_box.png");
  emailField_->setName("emailCheck");
  emailField_->setPosition(cocos2d::Vec2(0, 0.55f * size.height));
  addChild(emailField_);

  cocos2d::ui::Button* submit = addFormButton(kTextSubmit, 0.2f * size.height);
  submit->setName("submit");
  submit->addClickEventListener([this](cocos2d::Ref*) { sendRegister(); });
}

void TutorialScene::onNext() {
  // Both fields exist only while the sign-up form is shown.
  if (!emailField_ || !passwordField_) return;
  std::string email = emailField_->getText();
  std::string password = passwordField_->getText();
  // Uses the registration screen's own check, so both ways of signing up accept the same input; 0
  // means accepted.
  int refusal = RegisterScene::checkForm(email, password);
  if (refusal != 0) {
    PopListView::showMessage(getLangString(refusal), "", nullptr);
    return;
  }
  emailField_ = nullptr;
  passwordField_ = nullptr;
  // The strings are copies, so they outlive the fields. They must be stored before the next page
  // is shown, because its check compares against the stored address.
  signUp_.keep(email, password);
  showEmailCheck();
}

void TutorialScene::sendRegister() {
  if (!emailField_) return;
  // An exact comparison: a difference in case or a trailing space counts as a mismatch. The page
  // then stays as it is, so the user can correct the entry.
  if (emailField_->getText() != signUp_.email()) {
    PopListView::showMessage(getLangString(kTextEmailMismatch), "", nullptr);
    return;
  }
  signUp_.sendRegister();
}

void TutorialScene::sendLookup() { signUp_.sendLookup(); }

void TutorialScene::logout() {
  // A completion that failed on this device's key has logged out already.
  if (AccountData::getInstance()->getMode() != kModeSignedOut) logoutAndReset();
  // Runs whether or not a session was still open, so the user ends at the login screen either way.
  replaceScene(LoginScene::createScene());
}

void TutorialScene::onEvent(EventCustonServerFrame* frame) { signUp_.onEvent(frame); }

// Supplies what the shared sign-up flow leaves to its screen. showForm holds a bare this, which
// works because the flow closes its open message box when it is destroyed.
SignUpFlow::Screen TutorialScene::signUpScreen() {
  SignUpFlow::Screen screen;
  // The tutorial signs in as a viewer whatever the next login would ask.
  screen.loginMode = [] { return 1; };
  screen.road = LoginRoad::kTutorial;
  // After a refusal the flow has cleared the password but kept the address, which the form then
  // shows again.
  screen.showForm = [this] { showSignUpForm(); };
  screen.logout = [] { logout(); };
  return screen;
}
