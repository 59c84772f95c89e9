/*
 * Builds a page of two read-only rows from the session store, one for the recording target and one
 * for its region. The row texts are worked out once during setup, so a later change in the store
 * shows only on a newly created page. Going back puts the retained parent layout into a fresh
 * scene or, when there is none, picks a home screen by the account's mode.
 */
#include "account/CloudStorage.h"

#include "account/AccountFormRows.h"
#include "core/base/AccountMode.h"
#include "core/session/AccountData.h"
#include "ui/frame/GlobalMethod.h"
#include "ui/lists/ItemPopEditBox.h"
#include "ui/texts/CommonTextIds.h"
#include "ui/texts/ExtraTexts.h"
#include "ui/texts/LanguageManager.h"

namespace {

constexpr int kTextCloudStorageTitle = 39;
constexpr int kTextStorage = 308;
constexpr int kTextLocalStorage = 321;

// A row that shows a value and takes no input.
ItemPopEditBox* shownRow(const char* name, const std::string& title, const std::string& value) {
  auto* row = ItemPopEditBox::createWithText(title, value, "");
  row->setName(name);
  row->setTouchEnabled(false);
  return row;
}

}  // namespace

CloudStorage* CloudStorage::create(const cocos2d::Size& size) {
  auto* screen = new (std::nothrow) CloudStorage();
  if (screen && screen->initWithSize(size)) {
    screen->autorelease();
    return screen;
  }
  delete screen;
  return nullptr;
}

CloudStorage::~CloudStorage() { CC_SAFE_RELEASE_NULL(parentLayout_); }

bool CloudStorage::initWithSize(const cocos2d::Size& size) {
  // A size without area fails before any child is added, and create() then deletes the object and
  // returns null.
  if (!BaseLayout::init() || size.width <= 0 || size.height <= 0) return false;
  setName(kViewName);
  setContentSize(size);
  setTouchEnabled(true);
  AccountFormRows::addTopBar(this, kTextCloudStorageTitle, [this] { onBack(this); }, nullptr);
  cocos2d::ui::ListView* list = AccountFormRows::addRowList(this, size);
  list->pushBackCustomItem(shownRow("storageTarget", getLangString(kTextStorage), targetText()));
  list->pushBackCustomItem(
      shownRow("storageRegion", ExtraTexts::get(ExtraTexts::kStorageRegion), regionText()));
  list->refreshView();
  return true;
}

std::string CloudStorage::targetText() {
  switch (AccountData::getInstance()->getRecordingType()) {
    case kRecordingS3Remote: return "Amazon S3";
    case kRecordingS3Local: return getLangString(kTextLocalStorage);
    case kRecordingB2: return "Backblaze B2";
    case kRecordingGoogleDrive: return ExtraTexts::get(ExtraTexts::kGoogleDrive);
    // A recording type without a case of its own shows the "none" text, so a new type needs its
    // own case here.
    default: return getLangString(kTextNone);
  }
}

// The region's name as the server lists it, else its code.
std::string CloudStorage::regionText() {
  AccountData* data = AccountData::getInstance();
  std::string code = data->getRegion();
  if (code.empty()) return getLangString(kTextNone);
  for (const SelectOption& option : data->getStorageRegions()) {
    // A listed region with an empty text does not count as a match, so the row falls back to the
    // bare code instead of showing a blank.
    if (option.value == code && !option.text.empty()) return option.text;
  }
  return code;
}

void CloudStorage::setParentLayout(cocos2d::Node* layout) {
  // Retaining before releasing keeps the layout alive when the same one is passed in again.
  CC_SAFE_RETAIN(layout);
  CC_SAFE_RELEASE(parentLayout_);
  parentLayout_ = layout;
}

void CloudStorage::onBack(cocos2d::Ref*) {
  int mode = AccountData::getInstance()->getMode();
  if (!parentLayout_) {
    // Camera and hub mode have no viewer home to show.
    if (mode == kModeHub) {
      GlobalMethod::getInstance()->goToHubHome();
    } else if (mode == kModeCamera) {
      GlobalMethod::getInstance()->goToCameraHome();
    } else {
      GlobalMethod::getInstance()->showMain();
    }
    return;
  }
  cocos2d::Scene* scene = cocos2d::Scene::create();
  // A node can have only one parent, so the layout has to leave its old one before the new scene
  // takes it. The reference held here keeps it alive in between.
  if (parentLayout_->getParent()) parentLayout_->removeFromParent();
  scene->addChild(parentLayout_);
  cocos2d::Director::getInstance()->replaceScene(scene);
}
