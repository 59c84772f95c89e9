/*
 * Lets the user pick one of the three roles, in two settings told apart by loginFlow. Before
 * sign-in (1, from createScene()) a choice is kept in loginMode and leads to the login screen.
 * Inside a session (0, from createWithSize()) it is sent to the server as command 19, and only a
 * good reply, arriving through onEvent(), changes the stored mode and opens the new home screen.
 * Both settings share the view built by initWithSize(). A separate function at the end saves a
 * node's picture cut to a disc.
 */
#include "account/ChangeMode.h"

#include <algorithm>
#include <cmath>

#include "account/LoginCompletion.h"
#include "account/LoginScene.h"
#include "account/RelativePlace.h"
#include "core/base/AppValues.h"
#include "core/base/FrameCmd.h"
#include "core/base/JsonFields.h"
#include "core/base/JsonText.h"
#include "core/bus/EventCustonListenerManager.h"
#include "core/bus/EventCustonServerFrame.h"
#include "core/link/GatewayFrame.h"
#include "core/session/AccountData.h"
#include "core/session/ModeRecords.h"
#include "core/session/ServerChangeMgr.h"
#include "core/session/SessionLogout.h"
#include "ui/base/LayoutValues.h"
#include "ui/dialogs/AwaitedReply.h"
#include "ui/dialogs/PopListView.h"
#include "ui/frame/GlobalMethod.h"
#include "ui/texts/CommonTextIds.h"
#include "ui/texts/LanguageManager.h"
#include "ui/widgets/TextLayout.h"
#include "ui/widgets/TopBar.h"

using jsonfields::getInt;
using jsonfields::member;

namespace {

// The smallest radius saveCircularImage() accepts; it gives a picture 32 pixels on a side.
constexpr float kMinCircleRadius = 16;
// A role's caption: its size, the least it is shrunk to, and the space kept
// before the arrow.
constexpr float kCaptionFontSize = 32;
// With steps of 1 from 32, a caption is set again at most 14 times before it stops here.
constexpr float kMinCaptionFontSize = 18;
constexpr float kCaptionGap = 8;

constexpr int kTextChangeModeTitle = 111;

// One entry of the choice. row and description double as node names and as the names the relative
// layout uses to hang one item under another, so they must be unique; caption and text are
// language text ids.
struct Role {
  int mode;
  const char* row;
  const char* description;
  const char* icon;
  int caption;
  int text;
};

// The order here is the order on screen, from the top down.
const Role kRoles[] = {
    {1, "app", "app_ex", "Login_app_icon.png", 112, 113},
    {2, "camera", "camera_ex", "Login_camera_icon.png", 114, 115},
    {3, "hub", "hub_ex", "Login_hub_icon.png", 116, 117},
};

// A scene that could not be built leaves the running one in place.
void goToScene(cocos2d::Scene* scene) {
  if (scene) cocos2d::Director::getInstance()->replaceScene(scene);
}

// 1 inside the disc, 0 outside, one pixel of soft edge between.
float discCoverage(float x, float y, float radius) {
  // Signed distance to the rim, negative inside. A point on the rim has distance 0 and coverage
  // 0.5; half a pixel further in gives 1, half a pixel further out gives 0.
  float distance = std::hypot(x - radius, y - radius) - radius;
  return std::clamp(0.5f - distance, 0.0f, 1.0f);
}

}  // namespace

bool ChangeMode::init() {
  if (!cocos2d::ui::Layout::init()) return false;
  setName("ChangeMode");
  // The setting before sign-in is the default; createWithSize() overrides it after create() has
  // run this.
  loginFlow = 1;
  viewSize = cocos2d::Size(screenWidth, screenHeight);
  return true;
}

cocos2d::Scene* ChangeMode::createScene() {
  ChangeMode* layer = create();
  if (!layer || !layer->initWithSize(layer->viewSize)) return nullptr;
  cocos2d::Scene* scene = cocos2d::Scene::create();
  scene->addChild(layer);
  return scene;
}

ChangeMode* ChangeMode::createWithSize(const cocos2d::Size& size) {
  if (size.width <= 0 || size.height <= 0) return nullptr;
  ChangeMode* layer = create();
  if (!layer) return nullptr;
  // Must come before initWithSize(), which reads loginFlow to decide whether the bar gets a logout
  // button.
  layer->loginFlow = 0;
  if (!layer->initWithSize(size)) return nullptr;
  return layer;
}

bool ChangeMode::initWithSize(const cocos2d::Size& size) {
  if (size.width <= 0 || size.height <= 0) return false;
  viewSize = size;
  // Makes a repeated call rebuild the view at the new size instead of stacking a second set of
  // widgets on the first.
  removeAllChildren();
  setLayoutType(Type::RELATIVE);
  setContentSize(size);
  const float s = heightScale;

  auto* background = cocos2d::ui::ImageView::create(backgroundImage);
  placeRelative(background, RelativeAlign::CENTER_IN_PARENT, cocos2d::ui::Margin());
  addChild(background);

  TopBar* bar = TopBar::createWithTitle(getLangString(kTextChangeModeTitle));
  bar->setName("bar");
  placeRelative(bar, RelativeAlign::PARENT_TOP_CENTER_HORIZONTAL, cocos2d::ui::Margin(0, statusBarHeight, 0, 0), "bar");
  addChild(bar);
  if (loginFlow == 0) {
    auto* logoutButton = cocos2d::ui::Button::create();
    logoutButton->setName("logout");
    logoutButton->setScale9Enabled(true);
    logoutButton->setContentSize(cocos2d::Size(120, 80));
    logoutButton->setTitleText(getLangString(kTextLogout));
    logoutButton->setTitleFontName(uiFontName);
    logoutButton->setTitleFontSize(32);
    logoutButton->addClickEventListener([this](cocos2d::Ref* sender) { logout(sender); });
    bar->setLeftButton(logoutButton, 0, 0);
  }

  auto* logo = cocos2d::ui::ImageView::create("logoLong-iphone.png");
  logo->setName("logo");
  placeRelative(logo, RelativeAlign::PARENT_TOP_CENTER_HORIZONTAL, cocos2d::ui::Margin(0, 250 * s, 0, 0));
  addChild(logo);

  // Name of the item the next row hangs under; empty only for the first row, which is placed from
  // the top of the screen instead.
  std::string previous;
  for (const Role& role : kRoles) {
    int mode = role.mode;
    cocos2d::ui::Button* row = createRoleButton(role.icon, getLangString(role.caption),
                                                [this, mode](cocos2d::Ref*) { chooseMode(mode); });
    row->setName(role.row);
    if (previous.empty()) {
      // With heightScale 1 the first row starts 800 - 270 = 530 below the top; only the 800 scales
      // with the height.
      placeRelative(row, RelativeAlign::PARENT_TOP_CENTER_HORIZONTAL, cocos2d::ui::Margin(0, 800 * s - 270, 0, 0),
                    role.row);
    } else {
      placeRelative(row, RelativeAlign::LOCATION_BELOW_CENTER, cocos2d::ui::Margin(), role.row, previous);
    }
    addChild(row);
    cocos2d::ui::Layout* text = createTextLayout(getLangString(role.text), row->getContentSize());
    text->setName(role.description);
    placeRelative(text, RelativeAlign::LOCATION_BELOW_CENTER, cocos2d::ui::Margin(0, 5, 0, 0), role.description,
                  role.row);
    addChild(text);
    // The next row goes below this description, not below the button, which gives the chain app,
    // app_ex, camera, camera_ex, hub, hub_ex.
    previous = role.description;
  }
  requestDoLayout();
  return true;
}

cocos2d::ui::Button* ChangeMode::createRoleButton(const std::string& icon, const std::string& caption,
                                                  const std::function<void(cocos2d::Ref*)>& onClick) {
  auto* button = cocos2d::ui::Button::create("Login_Login_button.png");
  button->addClickEventListener(onClick);
  cocos2d::Size size = button->getContentSize();
  auto* image = cocos2d::ui::ImageView::create(icon);
  image->setAnchorPoint(cocos2d::Vec2(0.5f, 0.5f));
  image->setPosition(cocos2d::Vec2(35, size.height / 2));
  button->addChild(image);
  auto* text = cocos2d::ui::Text::create(caption, uiFontName, kCaptionFontSize);
  text->setName("caption");
  text->setTextColor(whiteColor4);
  text->setAnchorPoint(cocos2d::Vec2(0, 0.5f));
  text->setPosition(cocos2d::Vec2(65, size.height / 2));
  button->addChild(text);
  auto* arrow = cocos2d::ui::ImageView::create("Login_rigth_array.png");
  arrow->setName("arrow");
  arrow->setPosition(cocos2d::Vec2(size.width - 23, size.height / 2));
  button->addChild(arrow);
  // A caption longer than the room between icon and arrow ("Mobile E2EE IP
  // Camera", or a longer language's) is set smaller rather than running
  // under the arrow and past the button.
  const float room = arrow->getPositionX() - arrow->getContentSize().width / 2 - kCaptionGap - text->getPositionX();
  // For a button 400 wide and an arrow 20 wide, room is 400 - 23 - 10 - 8 - 65 = 294. The width is
  // measured anew after each step; at the least size the loop ends even if the caption is still
  // wider than room.
  for (float fontSize = kCaptionFontSize; text->getContentSize().width > room && fontSize > kMinCaptionFontSize;) {
    fontSize -= 1;
    text->setFontSize(fontSize);
  }
  return button;
}

void ChangeMode::onEnter() {
  cocos2d::ui::Layout::onEnter();
  abm::EventCustonListenerManager::getInstance()->addListener(this);
}

void ChangeMode::onExit() {
  cocos2d::ui::Layout::onExit();
  abm::EventCustonListenerManager::getInstance()->removeListener(this);
}

// Before sign-in nothing is sent: the mode waits in loginMode for the login screen. In a session
// the screen stays as it is until the server has agreed to the change.
void ChangeMode::chooseMode(int mode) {
  if (loginFlow == 1) {
    loginMode = mode;
    goToScene(LoginScene::createScene());
    return;
  }
  // One change of role at a time: a second 19 behind the first would
  // switch this PC twice.
  if (awaited_.command() != 0) return;
  Json::Value body;
  body["mode"] = mode;
  if (!ServerChangeMgr::getInstance()->addRequest(FRAME_CMD_USER_SET_MODE, 0, jsonToString(body), GatewayFrame::kModeAes,
                                                  GatewayFrame::kServerAddrId)) {
    // Returns without arming awaited_, so the next tap can try again.
    PopListView::showMessage(getLangString(kTextCannotConnect), "", nullptr);
    return;
  }
  awaited_.waitFor(FRAME_CMD_USER_SET_MODE, this);
}

void ChangeMode::logout(cocos2d::Ref*) {
  logoutAndReset();
  // createScene() builds the setting before sign-in, so the new screen has no logout button and
  // its rows lead to the login screen.
  goToScene(createScene());
}

void ChangeMode::onEvent(EventCustonServerFrame* frame) {
  // Only the server answers 19 and speaks for the link: a frame relayed
  // from another address steers nothing here.
  if (!frame || frame->getSender() != GatewayFrame::kServerAddrId) return;
  if (frame->getCmd() == FRAME_CMD_NET_ERROR) {
    // A 19 that has not left the queue goes out once the link is back and
    // its answer still comes: the buttons stay covered until then (or until
    // the wait's time-out).
    bool stillQueued = awaited_.command() != 0 && AwaitedReply::isQueued(FRAME_CMD_USER_SET_MODE);
    // A 19 already sent loses its answer with the link, so the wait ends here and chooseMode()
    // accepts a new tap.
    if (!stillQueued) awaited_.take(frame);
    handleNetError(frame);
    return;
  }
  // Pushes and other screens' replies must not uncover the buttons while 19
  // is pending.
  if (awaited_.take(frame) == AwaitedReply::Outcome::kArrived) onSetModeReply(stringToJson(frame->getBody()));
}

void ChangeMode::onSetModeReply(const Json::Value& reply) {
  // The mode comes from the server's reply, not from the row that was tapped.
  int mode = getInt(reply, "mode");
  if (!jsonfields::isStatusOk(reply) || mode < kModeViewer || mode > kModeHub) {
    // A mode without a screen keeps the session in its old one.
    if (jsonfields::isStatusOk(reply)) cocos2d::log("error:mode error");
    // A refusal and a mode out of range end alike: nothing has been stored yet, and the user stays
    // on this screen.
    PopListView::showMessage(getLangString(kTextSomethingWrong), "", nullptr);
    return;
  }
  AccountData* session = AccountData::getInstance();
  // The session and the saved setting take the new mode before any home screen is opened, so that
  // screen starts with the role already changed.
  session->setMode(mode);
  cocos2d::UserDefault::getInstance()->setIntegerForKey("Mode", mode);
  ModeRecords::keep(member(reply, "modeInfo"), mode);
  // The camera and hub screens live outside the viewer container.
  if (mode != kModeViewer) GlobalMethod::getInstance()->setCurrentLayout(nullptr);
  if (mode == kModeCamera) {
    GlobalMethod::getInstance()->goToCameraHome();
  } else if (mode == kModeViewer) {
    // The viewer keeps the current layout, which the other two roles have just cleared.
    GlobalMethod::getInstance()->goToMainScene();
  } else {
    GlobalMethod::getInstance()->goToHubHome();
  }
}

// Draws the node into a square of twice the radius, fades out what lies outside the disc and
// writes the result under the writable path. The node is drawn at its own position, so the part to
// keep must lie in the square that starts at (0, 0). False for a null node, too small a radius, or
// a texture, image or file that could not be made.
bool saveCircularImage(cocos2d::Node* node, const std::string& fileName, float radius) {
  if (!node || radius < kMinCircleRadius) return false;
  // The fraction is dropped: a radius of 20.7 gives 41 pixels, not 41.4.
  int side = static_cast<int>(2 * radius);
  cocos2d::RenderTexture* texture = cocos2d::RenderTexture::create(side, side);
  if (!texture) return false;
  // Held until the pixels are read back; the matching release comes before the check of image, so
  // a failed read does not leak the node.
  node->retain();
  // Cleared to full transparency, so places the node does not paint stay transparent in the
  // picture.
  texture->beginWithClear(0, 0, 0, 0);
  node->visit();
  texture->end();
  // The renderer has no erasing blend mode, so the disc is cut here: every
  // pixel outside it loses its alpha.
  cocos2d::Image* image = texture->newImage();
  node->release();
  if (!image) return false;
  unsigned char* pixels = image->getData();
  for (int y = 0; y < image->getHeight(); ++y) {
    for (int x = 0; x < image->getWidth(); ++x) {
      // Four bytes a pixel with alpha last: in a picture 32 wide, x 3 and y 2 give (64 + 3) * 4 +
      // 3 = 271. Being a reference, alpha writes straight into the image.
      unsigned char& alpha = pixels[(static_cast<size_t>(y) * image->getWidth() + x) * 4 + 3];
      // The added 0.5 measures from the pixel's centre. Scaling keeps transparency the node
      // already had: alpha 200 at coverage 0.5 becomes 100.
      alpha = static_cast<unsigned char>(std::lround(alpha * discCoverage(x + 0.5f, y + 0.5f, radius)));
    }
  }
  // The false keeps the alpha channel in the file; converting to RGB would lose the cut.
  bool saved = image->saveToFile(cocos2d::FileUtils::getInstance()->getWritablePath() + fileName, false);
  // newImage() hands its image to the caller, so it is released here whether or not the save
  // worked.
  image->release();
  return saved;
}
