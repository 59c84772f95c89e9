/*
 * Dims the screen and offers a list of options to tick, with a Done button below it. show creates
 * the box, fills it through setup and adds it to the parent. Each tap on a row goes to the model,
 * and the rows are then redrawn from it, so the model is the one source of what is ticked or
 * blocked. Done delivers the selection and closes; a touch that falls through to the box itself
 * closes it without a result.
 */
#include "ui/lists/ListViewForSelectList.h"

#include "ui/base/LayoutValues.h"
#include "ui/lists/ItemForSelectList.h"
#include "ui/texts/LanguageManager.h"

using namespace cocos2d;

namespace {

constexpr int kTextDone = 16;
constexpr float kRow = ItemForSelectList::kRowHeight;

}  // namespace

ListViewForSelectList* ListViewForSelectList::create() {
  auto* box = new (std::nothrow) ListViewForSelectList();
  if (!box || !box->init()) {
    delete box;
    return nullptr;
  }
  box->autorelease();
  return box;
}

bool ListViewForSelectList::init() {
  if (!ui::Layout::init()) return false;
  options.clear();
  singleSelection = true;
  listView = nullptr;
  resultCallback = nullptr;
  setBackGroundColorType(BackGroundColorType::SOLID);
  setBackGroundColor(Color3B::BLACK);
  setBackGroundColorOpacity(100);
  setContentSize(designSize);
  setPosition(Vec2::ZERO);
  return true;
}

ListViewForSelectList* ListViewForSelectList::show(Node* parent, const std::vector<std::string>& opts,
                                                   const std::vector<std::vector<int>>& exclusions,
                                                   const std::vector<int>& values, const std::vector<int>& selected,
                                                   const ResultCallback& callback) {
  if (!parent) return nullptr;
  ListViewForSelectList* box = create();
  if (!box) return nullptr;
  box->setup(opts, exclusions, values, selected, callback, false);
  parent->addChild(box, 1);
  return box;
}

float ListViewForSelectList::listHeightFor(int n, float usableHeight) {
  // The list may use 80 percent of the usable height less 100, the same 100 that setup adds to the
  // panel behind it.
  float room = 0.8f * usableHeight - 100;
  if (room > n * kRow) return n * kRow;
  // Rounds down to whole rows so that none is cut at the edge. If rows were 100 high, a usable
  // height of 1000 would leave room for 700: three options take 300, ten are held to 700 and
  // scroll. The max turns negative room on a tiny screen into 0.
  int whole = static_cast<int>(room) / static_cast<int>(kRow);
  return std::max(whole, 0) * kRow;
}

// Call this once per box: it adds widgets and appends to items without removing earlier ones.
void ListViewForSelectList::setup(const std::vector<std::string>& opts,
                                  const std::vector<std::vector<int>>& exclusions, const std::vector<int>& values,
                                  const std::vector<int>& selected, const ResultCallback& callback, bool single) {
  singleSelection = single;
  options = opts;
  resultCallback = callback;
  model = std::make_unique<SelectListModel>(static_cast<int>(opts.size()), exclusions, values, selected);

  float w = screenWidth;
  float barHeight = 0;
  // This image is created just to measure the bar's height and is never added to the tree; if it
  // cannot be loaded, the height counts as 0.
  if (auto* bar = ui::ImageView::create("ListView/TopBar_BG.png")) barHeight = bar->getContentSize().height;
  float h = screenHeight - barHeight;
  float listHeight = listHeightFor(static_cast<int>(opts.size()), h);
  Vec2 topLeft(0.1f * w, 0.9f * h);

  auto* panel = ui::ImageView::create("Tools/Tools-popBoxBG.png");
  panel->setScale9Enabled(true);
  panel->setContentSize(Size(0.8f * w, listHeight + 100));
  panel->setAnchorPoint(Vec2(0, 1));
  panel->setPosition(topLeft);
  addChild(panel);

  listView = ui::ListView::create();
  listView->setContentSize(Size(0.8f * w, listHeight));
  listView->setAnchorPoint(Vec2(0, 1));
  listView->setPosition(topLeft);
  listView->setDirection(ui::ScrollView::Direction::VERTICAL);
  listView->setGravity(ui::ListView::Gravity::CENTER_HORIZONTAL);
  listView->setClippingEnabled(true);
  listView->setClippingType(ClippingType::STENCIL);
  listView->setItemsMargin(0);
  addChild(listView);

  for (int i = 0; i < static_cast<int>(opts.size()); ++i) {
    ItemForSelectList* row =
        ItemForSelectList::createWithOption(opts[i], i, model->isTicked(i), model->isBlocked(i), 0.8f * w,
                                            [this](ItemForSelectList* tapped) { onItemClicked(tapped); });
    if (!row) continue;
    listView->pushBackCustomItem(row);
    items.push_back(row);
  }

  doneButton = ui::Button::create("ListView/ListView_Item_B_h100_N.png", "ListView/ListView_Item_B_h100_S.png");
  doneButton->setScale9Enabled(true);
  doneButton->setContentSize(Size(0.8f * w, kRow));
  doneButton->setTitleText(getLangString(kTextDone));
  doneButton->setTitleFontName(uiFontName);
  doneButton->setTitleFontSize(uiFontSize);
  doneButton->setTitleColor(Color3B::BLACK);
  doneButton->setAnchorPoint(Vec2(0, 1));
  // Hangs from the list's lower edge, so it moves up when there are few options.
  doneButton->setPosition(Vec2(topLeft.x, topLeft.y - listHeight));
  doneButton->addClickEventListener([this](Ref* sender) { onDone(sender); });
  addChild(doneButton);
}

void ListViewForSelectList::onItemClicked(ItemForSelectList* row) {
  if (!row || !model) return;
  model->tap(row->getTag());
  refreshRows();
}

void ListViewForSelectList::refreshRows() {
  // Both flags are read again for each row, not just the tapped one, because exclusions can tie
  // options to one another.
  for (ItemForSelectList* row : items) row->showState(model->isTicked(row->getTag()), model->isBlocked(row->getTag()));
}

void ListViewForSelectList::onDone(Ref*) {
  retain();
  // The result goes out while the box is still in the tree. The surrounding retain keeps it valid
  // for the removal below even if the callback has already removed it.
  if (resultCallback) resultCallback(getSelected());
  removeFromParentAndCleanup(true);
  release();
}

void ListViewForSelectList::onEnter() {
  ui::Layout::onEnter();
  auto* listener = EventListenerTouchOneByOne::create();
  listener->setSwallowTouches(true);
  // Claiming each touch that gets here, together with swallowing, keeps it from the screen
  // underneath.
  listener->onTouchBegan = [](Touch*, Event*) { return true; };
  listener->onTouchMoved = [](Touch*, Event*) {};
  listener->onTouchEnded = [this](Touch*, Event*) {
    retain();
    removeFromParentAndCleanup(true);
    release();
  };
  getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener, this);
}

void ListViewForSelectList::onExit() {
  // onEnter registers a new listener each time, so the old one must go here or a box that is shown
  // again would react twice.
  getEventDispatcher()->removeEventListenersForTarget(this, false);
  unschedule("listPos");
  ui::Layout::onExit();
}
