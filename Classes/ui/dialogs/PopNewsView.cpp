/*
 * Builds the announcement pop-up and turns each way of leaving it into one callback. show hands
 * the texts and callbacks to create, which runs init and then build, and puts the finished view on
 * the running scene. A tap on a button goes through answer, which runs that button's callback and
 * then removes the view; a touch that no child takes reaches the view's own listener and ends in
 * close, which counts as Later. That listener exists from onEnter to onExit, so the view blocks
 * the scene below just while it is on it.
 */
#include "ui/dialogs/PopNewsView.h"

#include "ui/base/LayoutValues.h"
#include "ui/base/UITemplateLayout.h"
#include "ui/dialogs/PopListView.h"

using namespace cocos2d;

namespace {

constexpr int kNewsZOrder = 1000;
// Holds for a view added without a z-order of its own; show passes kNewsZOrder to addChild, which
// replaces it.
constexpr int kNewsOwnZOrder = 110;
constexpr float kNewsStatusBarHeight = 0;  // a desktop window has no status bar
const Color3B kNewsGrey(106, 106, 106);

float newsWidth() { return designSize.width - 80; }

ui::Layout* whiteBlock(const Size& size) {
  auto* block = ui::Layout::create();
  block->setBackGroundColorType(ui::Layout::BackGroundColorType::SOLID);
  block->setBackGroundColor(Color3B::WHITE);
  block->setContentSize(size);
  return block;
}

}  // namespace

void PopNewsView::show(const std::string& title, const std::string& content, const Callback& later,
                       const Callback& ok, const Callback& done) {
  Scene* scene = Director::getInstance()->getRunningScene();
  // With no running scene the announcement is dropped: nothing is built and none of the callbacks
  // runs.
  if (!scene || !scene->isRunning()) return;
  PopNewsView* view = create(title, content, later, ok, done);
  if (!view) return;
  // Shares the dialogs' node name, so a search of the scene for that name can find this view too.
  view->setName(PopListView::kNodeName);
  scene->addChild(view, kNewsZOrder);
}

PopNewsView* PopNewsView::create(const std::string& title, const std::string& content, const Callback& later,
                                 const Callback& ok, const Callback& done) {
  auto* view = new (std::nothrow) PopNewsView();
  if (!view || !view->init()) {
    delete view;
    return nullptr;
  }
  // From here the autorelease pool owns the view, so a caller has to add it to a parent or retain
  // it before the pool drains.
  view->autorelease();
  view->build(title, content, later, ok, done);
  return view;
}

bool PopNewsView::init() { return ui::Layout::init(); }

void PopNewsView::build(const std::string& title, const std::string& content, const Callback& later,
                        const Callback& ok, const Callback& done) {
  setContentSize(designSize);
  setLocalZOrder(kNewsOwnZOrder);
  cocos2d::log("%s", content.c_str());
  laterCallback = later;
  okCallback = ok;
  doneCallback = done;
  float w = newsWidth();

  auto* panel = ui::Layout::create();
  panel->setAnchorPoint(Vec2(0.5f, 0.5f));
  panel->setContentSize(Size(w, 100));
  panel->setPosition(Vec2(designSize.width * 0.5f, designSize.height * 0.5f));
  addChild(panel);

  // Measures the text before the list is built: width fixed at 0.9 w and height 0 let the label
  // wrap and grow. With a design width of 720, w is 640 and lines break at 576. The probe is never
  // added to a parent, so the pool frees it.
  Label* probe = Label::createWithTTF(content, uiFontName, uiSmallFontSize, Size(w * 0.9f, 0), TextHAlignment::LEFT,
                                      TextVAlignment::TOP);
  float h = probe ? probe->getContentSize().height : uiSmallFontSize;

  listView = ui::ListView::create();
  listView->setContentSize(Size(w, h));
  listView->setBackGroundImage("pub_bu_whitee.png");
  listView->setBackGroundImageScale9Enabled(true);
  listView->setBounceEnabled(false);
  listView->setGravity(ui::ListView::Gravity::CENTER_HORIZONTAL);
  auto* text = ui::Text::create(content, uiFontName, uiSmallFontSize);
  text->setTextColor(Color4B(kNewsGrey, 255));
  text->setTextHorizontalAlignment(TextHAlignment::LEFT);
  text->setTextVerticalAlignment(TextVAlignment::TOP);
  // Must be off before the area is set, or the text would size itself to its content and not wrap
  // at the measured width.
  text->ignoreContentAdaptWithSize(false);
  text->setTextAreaSize(Size(w * 0.9f, h));
  text->setAnchorPoint(Vec2(0, 0.5f));
  listView->pushBackCustomItem(text);
  listView->refreshView();
  listView->setAnchorPoint(Vec2(0.5f, 0.5f));
  // The panel is 100 high and centred in the view, so 50 puts the list's middle on the middle of
  // the screen, however tall the list is.
  listView->setPosition(Vec2(w * 0.5f, 50));
  panel->addChild(listView);

  // Leaves space for the top bar, the 80 high title bar and the answers. With a design height of
  // 1280 and a top bar of 100 the limit is 950. A taller text keeps its full height inside the
  // shortened list and scrolls.
  float limit = designSize.height - topBarHeight - kNewsStatusBarHeight - 80 - 150;
  if (h > limit) {
    listView->setContentSize(Size(w, limit));
    listView->setBounceEnabled(true);
  }
  // Read after the limit was applied, since the title bar and the answers are both placed from the
  // list's final edges.
  float listHeight = listView->getContentSize().height;

  ui::Layout* bar = whiteBlock(Size(w, 80));
  titleText = ui::Text::create(UITemplateLayout::ellipsizeText(title, uiFontName, static_cast<int>(uiFontSize), w * 0.9f),
                               uiFontName, uiFontSize);
  titleText->setAnchorPoint(Vec2(0.5f, 0.5f));
  titleText->setPosition(Vec2(w * 0.5f, 40));
  titleText->setTextHorizontalAlignment(TextHAlignment::CENTER);
  titleText->setTextVerticalAlignment(TextVAlignment::CENTER);
  titleText->setTextColor(Color4B(kNewsGrey, 255));
  bar->addChild(titleText);
  bar->setAnchorPoint(Vec2(0.5f, 0));
  // The list's upper edge in panel coordinates, on which the bar stands by its bottom anchor: a
  // list of 400 gives 250.
  bar->setPosition(Vec2(w * 0.5f, listHeight * 0.5f + 50));
  panel->addChild(bar);

  ui::Layout* bottom = whiteBlock(Size(w, 130));
  okButton = makeAnswer("OK", &PopNewsView::okCallback);
  okButton->setPosition(Vec2(w * 0.75f, 80));
  laterButton = makeAnswer("Later", &PopNewsView::laterCallback);
  laterButton->setPosition(Vec2(w * 0.25f, 80));
  for (ui::Button* button : {okButton, laterButton}) {
    button->loadTextureNormal("pop-button-bg-icon.png");
    button->setScale9Enabled(true);
    button->setTitleFontSize(uiFontSize);
    // Set after scale-9 is on, which stops the button from taking its texture's size. With w at
    // 640 this is 280 by 80, drawn at 0.85 as 238 by 68.
    button->setContentSize(Size(w * 0.5f - 40, 80));
    button->setScale(0.85f);
    bottom->addChild(button);
  }
  doneButton = makeAnswer("I have done already!", &PopNewsView::doneCallback);
  doneButton->setContentSize(Size(w * 0.5f, 20));
  doneButton->setTitleFontSize(uiSmallFontSize + 4);
  doneButton->setPosition(Vec2(w * 0.5f, 23));
  bottom->addChild(doneButton);
  bottom->setAnchorPoint(Vec2(0.5f, 1));
  // A child of the view and not of the panel, so its place is in design coordinates: the top
  // anchor hangs it from the list's lower edge.
  bottom->setPosition(Vec2(designSize.width * 0.5f, designSize.height * 0.5f - listHeight * 0.5f));
  addChild(bottom);
}

ui::Button* PopNewsView::makeAnswer(const std::string& caption, Callback PopNewsView::*which) {
  auto* button = ui::Button::create();
  button->setTitleColor(kNewsGrey);
  button->setTitleText(caption);
  button->setAnchorPoint(Vec2(0.5f, 0.5f));
  // The member pointer is followed at the tap, so the button runs whatever that callback field
  // holds then. The raw this is good because the button is the view's own child.
  button->addClickEventListener([this, which](Ref*) { answer(this->*which); });
  return button;
}

void PopNewsView::answer(const Callback& callback) {
  // The callback is a member of this view and may itself take the view off the scene; the extra
  // reference keeps both alive until the removal below, which does nothing if there is no parent
  // left.
  retain();
  if (callback) callback();
  removeFromParentAndCleanup(true);
  release();
}

void PopNewsView::close() {
  retain();
  if (laterCallback) laterCallback();
  removeFromParentAndCleanup(true);
  release();
}

void PopNewsView::onEnter() {
  ui::Layout::onEnter();
  touchListener = EventListenerTouchOneByOne::create();
  touchListener->setSwallowTouches(true);
  // Claiming each touch that gets here, with swallowing on, keeps it from the scene below. Buttons
  // and list are drawn above the view and are asked first; the title bar takes no touches, so a
  // tap on it closes the view as well.
  touchListener->onTouchBegan = [](Touch*, Event*) { return true; };
  touchListener->onTouchMoved = [](Touch*, Event*) {};
  touchListener->onTouchEnded = [this](Touch*, Event*) { close(); };
  getEventDispatcher()->addEventListenerWithSceneGraphPriority(touchListener, this);
}

void PopNewsView::onExit() {
  ui::Layout::onExit();
  // The dispatcher held the listener, so the pointer is cleared with it; false leaves the
  // children's listeners alone.
  getEventDispatcher()->removeEventListenersForTarget(this, false);
  touchListener = nullptr;
}
