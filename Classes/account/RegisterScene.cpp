/*
 * Runs account registration as two pages in one layer: a form for e-mail and password, then a page
 * where the e-mail is typed again. showStep throws away the current page and builds the next one,
 * so what must outlive a page is kept in signUp_. That object also receives the server frames and
 * sends the requests, and it reaches back into this screen through the functions set in
 * signUpScreen. The box pointers are valid only while their own page is shown and are null
 * otherwise.
 */
#include "account/RegisterScene.h"

#include "account/AccountTextIds.h"
#include "account/LoginScene.h"
#include "core/base/AppValues.h"
#include "core/bus/EventCustonListenerManager.h"
#include "core/session/AccountData.h"
#include "core/session/SessionLogout.h"
#include "ui/base/LayoutValues.h"
#include "ui/dialogs/PopListView.h"
#include "ui/frame/GlobalMethod.h"
#include "ui/texts/CommonTextIds.h"
#include "ui/texts/LanguageManager.h"
#include "ui/widgets/TopBar.h"

namespace {

// Like the other refusals, these are text ids that checkForm returns and onNext passes to
// getLangString.
constexpr int kTextBadEmail = 139;
constexpr int kTextWeakPassword = 140;
constexpr const char* kRegisterFont = "fonts/arial.ttf";

// Creates the image only to measure it; it is never added to a parent, so the autorelease pool
// frees it. If it cannot be created, 80% of the design width stands in, for example 512 for 640.
float boxWidth() {
  auto* image = cocos2d::ui::ImageView::create("login_input_box.png");
  return image ? image->getContentSize().width : designSize.width * 0.8f;
}

}  // namespace

// Shows the form before the layer joins the scene. If the layer cannot be created, the caller
// still gets a scene, but an empty one.
cocos2d::Scene* RegisterScene::createScene() {
  cocos2d::Scene* scene = cocos2d::Scene::create();
  RegisterScene* layer = RegisterScene::create();
  if (layer) {
    layer->showStep(kForm);
    scene->addChild(layer);
  }
  return scene;
}

bool RegisterScene::init() {
  if (!BaseLayout::init()) return false;
  setName("RegisterScene");
  setContentSize(designSize);
  // Starts with no details held from an earlier attempt.
  signUp_.forget();
  emailBox_ = nullptr;
  emailCheckBox_ = nullptr;
  passwordBox_ = nullptr;
  return true;
}

void RegisterScene::onEnter() {
  BaseLayout::onEnter();
  abm::EventCustonListenerManager::getInstance()->addListener(this);
}

void RegisterScene::onExit() {
  BaseLayout::onExit();
  // Pairs with addListener in onEnter, so frames reach signUp_ only while the screen is shown.
  abm::EventCustonListenerManager::getInstance()->removeListener(this);
}

cocos2d::ui::Layout* RegisterScene::createPromptLabel(const std::string& text, const cocos2d::Size& size) {
  auto* panel = cocos2d::ui::Layout::create();
  panel->setContentSize(size);
  auto* label = cocos2d::ui::Text::create(text, kRegisterFont, 24);
  label->setName("text");
  label->setTextColor(cocos2d::Color4B::WHITE);
  // Without this the label would take its size from the text, and the fixed area set below, which
  // makes long prompts wrap, would not hold.
  label->ignoreContentAdaptWithSize(false);
  label->setTextAreaSize(size);
  label->setContentSize(size);
  label->setAnchorPoint(cocos2d::Vec2(0, 0.5f));
  label->setPosition(cocos2d::Vec2(0, size.height / 2));
  panel->addChild(label);
  return panel;
}

// Returns the text id of the first rule broken, or 0 if the form may go on. Empty fields are
// tested first, so a blank form is reported as incomplete and not as a bad e-mail.
int RegisterScene::checkForm(const std::string& email, const std::string& password) {
  if (email.empty() || password.empty()) return kTextIncomplete;
  if (GlobalMethod::isInvalidEmail(email)) return kTextBadEmail;
  if (GlobalMethod::isInvalidPassword(password)) return kTextWeakPassword;
  return 0;
}

void RegisterScene::buildFrame() {
  // Removing the children releases the edit boxes, so the pointers are cleared at once; onNext and
  // onConfirmEmail rely on null to tell that their page is not shown.
  removeAllChildren();
  emailBox_ = nullptr;
  emailCheckBox_ = nullptr;
  passwordBox_ = nullptr;
  cocos2d::Size size = getContentSize();
  auto* background = cocos2d::ui::ImageView::create(backgroundImage);
  background->setContentSize(size);
  background->ignoreContentAdaptWithSize(false);
  background->setPosition(cocos2d::Vec2(size.width / 2, size.height / 2));
  addChild(background, -1);
  topBar = TopBar::createWithTitle(getLangString(kTextRegistrationTitle));
  topBar->setName("topBar");
  topBar->setPosition(cocos2d::Vec2(0, size.height - topBarHeight));
  auto* back = cocos2d::ui::Button::create("pub_back.png");
  back->setName("back");
  back->addClickEventListener([this](cocos2d::Ref* sender) { onBack(sender); });
  topBar->setLeftButton(back);
  addChild(topBar);
}

cocos2d::ui::Button* RegisterScene::addActionButton(int textId, const std::string& name) {
  cocos2d::Size size = getContentSize();
  auto* button = cocos2d::ui::Button::create("Login_Submit_button.png");
  button->setName(name);
  button->setTitleText(getLangString(textId));
  button->setTitleFontName(kRegisterFont);
  button->setTitleFontSize(32);
  cocos2d::Size b = button->getContentSize();
  // The button's right edge lines up with that of a centred input box. For a width of 640 and a
  // box of 540, right is 640 - 50 = 590, and a button 200 wide gets its centre at 490.
  float right = size.width - (size.width - boxWidth()) / 2;
  button->setPosition(cocos2d::Vec2(right - b.width / 2, 190 * heightScale + b.height / 2));
  addChild(button);
  return button;
}

// Lays the page out from the bottom up: the password box is placed from the button's top edge and
// the e-mail box from the password box, so moving the button moves all three.
void RegisterScene::buildForm() {
  cocos2d::ui::Button* next = addActionButton(kTextNext, "button");
  next->addClickEventListener([this](cocos2d::Ref*) { onNext(); });
  float right = next->getPositionX() + next->getContentSize().width / 2;
  float top = next->getPositionY() + next->getContentSize().height / 2;

  passwordBox_ = LoginScene::createEditBox(getLangString(kTextPassword), true);
  passwordBox_->setName("password");
  cocos2d::Size p = passwordBox_->getContentSize();
  passwordBox_->setPosition(cocos2d::Vec2(right - p.width / 2, top + 240 * heightScale + p.height / 2));
  addChild(passwordBox_);

  emailBox_ = LoginScene::createEditBox(getLangString(kTextEmail), false);
  emailBox_->setName("email");
  // Brings back the e-mail kept by onNext when the user returns from the second page; the password
  // has to be typed again.
  emailBox_->setText(signUp_.email().c_str());
  cocos2d::Size e = emailBox_->getContentSize();
  emailBox_->setPosition(
      cocos2d::Vec2(right - e.width / 2, passwordBox_->getPositionY() + p.height / 2 + 40 + e.height / 2));
  addChild(emailBox_);
}

void RegisterScene::buildEmailCheck() {
  cocos2d::Size size = getContentSize();
  emailCheckBox_ = LoginScene::createEditBox(getLangString(kTextEmailCheck), false);
  emailCheckBox_->setName("emailCheck");
  emailCheckBox_->setPosition(cocos2d::Vec2(size.width / 2, size.height / 2));
  addChild(emailCheckBox_);
  cocos2d::Size box = emailCheckBox_->getContentSize();

  cocos2d::ui::Layout* prompt = createPromptLabel(getLangString(kTextEmailAgain), cocos2d::Size(box.width, 50));
  prompt->setName("prompt");
  prompt->setAnchorPoint(cocos2d::Vec2(0.5f, 0));
  // The prompt is anchored at its bottom centre, 30 above the box: for a height of 960 and a box
  // of 80 it starts at 480 + 40 + 30 = 550.
  prompt->setPosition(cocos2d::Vec2(size.width / 2, size.height / 2 + box.height / 2 + 30));
  addChild(prompt);

  cocos2d::ui::Button* submit = addActionButton(kTextSubmit, "submit");
  submit->addClickEventListener([this](cocos2d::Ref*) { onConfirmEmail(); });
}

// buildFrame must run first because it clears the whole layer. shownPage_ is set with the page, as
// onBack chooses its target by it.
void RegisterScene::showStep(int page) {
  buildFrame();
  if (page == kEmailCheck) {
    buildEmailCheck();
    shownPage_ = 2;
  } else {
    buildForm();
    shownPage_ = 1;
  }
}

void RegisterScene::onBack(cocos2d::Ref*) {
  if (shownPage_ == 2) {
    showStep(kForm);
    return;
  }
  GlobalMethod::getInstance()->goToLogin();
}

void RegisterScene::onNext() {
  if (!emailBox_ || !passwordBox_) return;
  std::string email = emailBox_->getText();
  std::string password = passwordBox_->getText();
  int refusal = checkForm(email, password);
  if (refusal != 0) {
    PopListView::showMessage(getLangString(refusal), "", nullptr);
    return;
  }
  // The details must be kept before showStep, which destroys the boxes; the second page compares
  // against this e-mail.
  signUp_.keep(email, password);
  showStep(kEmailCheck);
}

void RegisterScene::onConfirmEmail() {
  if (!emailCheckBox_) return;
  // The match is exact, so a different letter case or a trailing space counts as a mismatch.
  if (emailCheckBox_->getText() != signUp_.email()) {
    PopListView::showMessage(getLangString(kTextEmailMismatch), "", nullptr);
    return;
  }
  sendRegister();
}

void RegisterScene::sendRegister() { signUp_.sendRegister(); }

void RegisterScene::sendLookup() { signUp_.sendLookup(); }

void RegisterScene::sendLogin() { signUp_.sendLogin(); }

// Ends at the login screen in either case; only the session reset is skipped when the account is
// already signed out.
void RegisterScene::logout() {
  // A completion that failed on this device's key has logged out already.
  if (AccountData::getInstance()->getMode() != kModeSignedOut) logoutAndReset();
  GlobalMethod::getInstance()->goToLogin();
}

void RegisterScene::onEvent(EventCustonServerFrame* frame) { signUp_.onEvent(frame); }

// Gives signUp_ its way back into this screen. The mode is wrapped in a function so that it is
// read when asked for, not fixed here. showForm captures this, so it may be called only while the
// scene exists.
SignUpFlow::Screen RegisterScene::signUpScreen() {
  SignUpFlow::Screen screen;
  // The mode this program signs in with (0 until the shell has set it).
  screen.loginMode = [] { return loginMode; };
  screen.road = LoginRoad::kRegistration;
  screen.showForm = [this] { showStep(kForm); };
  screen.logout = [] { logout(); };
  return screen;
}
