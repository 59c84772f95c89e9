/*
 * Shows one camera's schedules and leads to the editor for adding or changing one. AccountData
 * holds the schedules of all cameras: a reply is stored there first and the view is then rebuilt
 * from it, so this screen keeps no copy of its own. The account mode decides how screens change:
 * viewer mode swaps the main content, other modes put the next layer into a new cocos2d scene. The
 * editor and the camera view are reached through hooks, which have to be set before they are
 * needed.
 */
#include "security/SchedulesList.h"

#include "core/base/AccountMode.h"
#include "core/base/AppValues.h"
#include "core/base/DayMask.h"
#include "core/base/FrameCmd.h"
#include "core/base/JsonFields.h"
#include "core/base/JsonText.h"
#include "core/bus/EventCustonListenerManager.h"
#include "core/bus/EventCustonServerFrame.h"
#include "core/link/GatewayFrame.h"
#include "core/session/AccountData.h"
#include "core/session/ServerChangeMgr.h"
#include "security/ScheduleEditItem.h"
#include "ui/base/LayoutValues.h"
#include "ui/base/UITemplateLayout.h"
#include "ui/dates/ScheduleName.h"
#include "ui/dialogs/PopListView.h"
#include "ui/frame/GlobalMethod.h"
#include "ui/frame/PageFrame.h"
#include "ui/texts/CommonTextIds.h"
#include "ui/texts/LanguageManager.h"
#include "ui/widgets/TopBar.h"

namespace {

constexpr int kTextScheduleTitle = 169;        // "SCHEDULE"
constexpr int kTextAroundTheClock = 202;
constexpr float kRowHeight = 100;

// One set of hooks serves all lists. The function-local static is built on first use, so setHooks
// works however early it is called.
SchedulesList::Hooks& scheduleHooks() {
  static SchedulesList::Hooks h;
  return h;
}

bool viewerMode() { return AccountData::getInstance()->getMode() == kModeViewer; }

}  // namespace

void SchedulesList::setHooks(Hooks h) { scheduleHooks() = std::move(h); }

SchedulesList* SchedulesList::create(const cocos2d::Size& size, int cameraId) {
  auto* layout = new (std::nothrow) SchedulesList();
  if (layout && layout->initWithSize(size, cameraId)) {
    layout->autorelease();
    return layout;
  }
  delete layout;
  return nullptr;
}

bool SchedulesList::initWithSize(const cocos2d::Size& size, int cameraId) {
  if (!BaseLayout::init()) return false;
  size_ = size;
  cameraId_ = cameraId;
  setContentSize(size);
  setViewName(kViewName);
  setName(kViewName);
  return true;
}

std::string SchedulesList::displayName(const std::string& name) { return ScheduleName::shown(name); }

// The template for a new schedule: the whole day, "0000" to "2400", on days 1 to 5. The camera
// stays 0 here because showEditor hands the camera id to the editor separately.
ScheduleInfo SchedulesList::newSchedule() {
  ScheduleInfo s;
  s.id = 0;
  s.camera_id = 0;
  s.from = "0000";
  s.to = "2400";
  for (int day = 1; day <= 5; ++day) setMaskBit(s.schedule_mask, day);
  return s;
}

void SchedulesList::setReturnTarget(cocos2d::Node* layer) { returnTarget_.hold(layer); }

void SchedulesList::onEnter() {
  BaseLayout::onEnter();
  // Listening starts before the request goes out, so the reply cannot slip past.
  abm::EventCustonListenerManager::getInstance()->addListener(this);
  // Draws the schedules already held, so the screen is not blank while the request runs; onEvent
  // draws again when the reply comes.
  buildView();
  if (viewerMode()) return;  // the session keeps the list current
  if (!ServerChangeMgr::getInstance()->addRequest(FRAME_CMD_SCHEDULE_LIST, FRAME_CMD_REQ, "{}",
                                                  GatewayFrame::kModeAes, GatewayFrame::kServerAddrId)) {
    PopListView::showMessage(getLangString(kTextCannotConnect), "", nullptr);
    return;
  }
  // The wait starts only for a request that was accepted; a refused one has already shown its
  // message and returned.
  wait_.waitFor(FRAME_CMD_SCHEDULE_LIST);
}

void SchedulesList::onExit() {
  BaseLayout::onExit();
  // Pairs with addListener in onEnter, which runs again each time the layout comes back on stage.
  abm::EventCustonListenerManager::getInstance()->removeListener(this);
}

void SchedulesList::refresh() { buildView(); }

void SchedulesList::onEvent(EventCustonServerFrame* frame) {
  if (!frame || frame->getSender() != GatewayFrame::kServerAddrId) return;
  if (frame->getCmd() != FRAME_CMD_SCHEDULE_LIST) return;
  // A list of any type: the reply to this screen's request, or the
  // session's own.
  if (wait_.command() == FRAME_CMD_SCHEDULE_LIST) wait_.take(frame);
  Json::Value reply = stringToJson(frame->getBody());
  // A failed reply or one without "data" leaves the stored schedules and the rows untouched.
  if (!jsonfields::isStatusOk(reply) || !jsonfields::has(reply, "data")) return;
  // Must come before buildView, which reads the schedules back from AccountData.
  AccountData::getInstance()->setScheduleList(frame->getBody());
  buildView();
}

void SchedulesList::buildView() {
  // This removes the title bar too, so topBar is stale until it is set again below. Anything added
  // to the view outside this method is lost on the next rebuild.
  removeAllChildren();
  float w = size_.width, h = size_.height;
  if (!viewerMode()) PageFrame::addBackground(this, size_);
  topBar = PageFrame::addTitleBar(this, size_, getLangString(kTextScheduleTitle));
  PageFrame::addBackButton(topBar, [this] { onBack(this); });
  auto* add = cocos2d::ui::Button::create("schedule-add-icon.png");
  add->setName("add");
  add->addClickEventListener([this](cocos2d::Ref*) { addSchedule(); });
  topBar->setRightButton(add);

  auto* list = cocos2d::ui::ListView::create();
  list->setName("List");
  list->setDirection(cocos2d::ui::ScrollView::Direction::VERTICAL);
  list->setContentSize(cocos2d::Size(w, h - topBarHeight - statusBarHeight));
  addChild(list);
  auto* inner = UITemplateLayout::create();
  inner->setContentSize(cocos2d::Size(w, 0));
  // In landscape the rows take half the width and are centred: a width of 1280 gives 640 wide rows
  // at x 320.
  float rowWidth = w > h ? w / 2 : w;
  bool any = false;
  for (const ScheduleInfo& s : AccountData::getInstance()->getScheduleList()) {
    // The stored list covers all cameras, so the others' schedules are left out here.
    if (s.camera_id != cameraId_) continue;
    ScheduleEditItem* row = ScheduleEditItem::create(cocos2d::Size(rowWidth, kRowHeight), displayName(s.name), "");
    if (!row) continue;
    row->setPosition(cocos2d::Vec2((w - rowWidth) / 2, 0));
    row->setTag(s.id);
    row->setName("schedule" + std::to_string(s.id));
    row->setTouchEnabled(true);
    row->addClickEventListener([this](cocos2d::Ref* sender) {
      if (auto* node = dynamic_cast<cocos2d::Node*>(sender)) openEditor(node->getTag());
    });
    inner->addChild(row);
    any = true;
  }
  if (any) {
    inner->addChild(UITemplateLayout::createSpacer(cocos2d::Size(w, 20)));
  } else {
    // A camera without schedules records around the clock.
    inner->removeAllChildren();
    auto* row = UITemplateLayout::create();
    row->initSmallTextRow(cocos2d::Size(w, kRowHeight), getLangString(kTextAroundTheClock), 0);
    row->setTextFontSize(32);
    row->setName("aroundTheClock");
    inner->addChild(row);
  }
  // Has to follow the last addChild: until then the rows all sit at y 0 in a container of height
  // 0.
  UITemplateLayout::stackChildren(inner);
  list->pushBackCustomItem(inner);
  list->pushBackCustomItem(UITemplateLayout::createSpacer(cocos2d::Size(w, 20)));
}

// The schedule is looked up at the moment of the tap, so the editor starts from the stored values
// and not from what the row showed. An id of -1 marks one that was not found.
void SchedulesList::openEditor(int scheduleId) {
  ScheduleInfo s = AccountData::getInstance()->getScheduleById(scheduleId);
  if (s.id == -1) return;  // gone meanwhile
  showEditor(s, true);
}

void SchedulesList::addSchedule() { showEditor(newSchedule(), false); }

void SchedulesList::showEditor(const ScheduleInfo& schedule, bool isEdit) {
  if (!scheduleHooks().editor) return;
  cocos2d::ui::Layout* editor =
      scheduleHooks().editor(size_, schedule, isEdit, cameraId_, viewerMode() ? nullptr : this);
  if (!editor) return;
  if (viewerMode()) {
    GlobalMethod::getInstance()->setMainContent(editor, kViewName, "Schedules", true);
  } else {
    showInNewScene(editor);
  }
}

void SchedulesList::onBack(cocos2d::Ref*) {
  if (viewerMode()) {
    // The main view is the fallback both when no camera hook is set and when the hook reports
    // false.
    if (!scheduleHooks().openCamera || !scheduleHooks().openCamera(cameraId_)) GlobalMethod::getInstance()->showMain();
    return;
  }
  if (returnTarget_) showInNewScene(returnTarget_.get());
}

void SchedulesList::showInNewScene(cocos2d::Node* layer) {
  cocos2d::Scene* scene = cocos2d::Scene::create();
  // A cocos2d node can have only one parent, so it is detached first. That drops the old parent's
  // reference, so a layer that had a parent must be retained elsewhere to survive this step.
  if (layer->getParent()) layer->removeFromParent();
  scene->addChild(layer);
  // The director switches scenes at the next frame, so the click handler that led here finishes
  // while the old scene still exists.
  cocos2d::Director::getInstance()->replaceScene(scene);
}
