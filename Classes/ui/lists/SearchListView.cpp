/*
 * Shows many texts as tappable rows under a search field, building the rows in batches so that no
 * single frame has to create them all. addItem collects records, and rebuildItems then builds the
 * first batch and schedules the rest. builtItems holds every row made so far, filteredItems those
 * that qualify for display, and the list view the part of them now listed. Typing refilters the
 * built rows, and scrolling to the bottom lists further ones.
 */
#include "ui/lists/SearchListView.h"

#include <algorithm>

#include "core/base/TextOps.h"
#include "ui/base/LayoutValues.h"
#include "ui/lists/SearchItem.h"
#include "ui/texts/LanguageManager.h"

using namespace cocos2d;

namespace {

constexpr int kTextSearch = 19;
constexpr float kHeaderHeight = 100;
constexpr float kFieldHeight = 96;
constexpr float kRowHeight = 100;
constexpr const char* kPageKey = "SearchListView::buildNextItems";
constexpr const char* kRestKey = "SearchListView::prebuildRestItems";
constexpr const char* kFilterKey = "SearchListView::applyFilter";

}  // namespace

SearchListView* SearchListView::create(const Size& size, bool filter) {
  auto* view = new (std::nothrow) SearchListView();
  if (!view || !view->initWithSize(size, filter)) {
    delete view;
    return nullptr;
  }
  view->autorelease();
  return view;
}

bool SearchListView::initWithSize(const Size& size, bool filter) {
  if (!ui::Layout::init()) return false;
  setContentSize(size);
  filterEnabled = filter;
  build();
  return true;
}

SearchListView::~SearchListView() { releaseRows(); }

void SearchListView::build() {
  float w = getContentSize().width;
  float h = getContentSize().height;
  auto* header = ui::ImageView::create("Edit_box.png");
  header->setScale9Enabled(true);
  header->setContentSize(Size(w, kHeaderHeight));
  header->setAnchorPoint(Vec2(0, 1));
  header->setPosition(Vec2(0, h));
  addChild(header);

  editBox = ui::EditBox::create(Size(w - 2 * marginX, kFieldHeight), "res/pub_bu_white.png");
  if (editBox) {
    editBox->setAnchorPoint(Vec2::ZERO);
    // The field is 96 high in a header of 100, so an offset of 2 centres it.
    editBox->setPosition(Vec2(marginX, 2));
    editBox->setDelegate(this);
    editBox->setPlaceHolder(getLangString(kTextSearch).c_str());
    editBox->setPlaceholderFontName(uiFontName);
    editBox->setPlaceholderFontSize(static_cast<int>(uiFontSize));
    editBox->setPlaceholderFontColor(Color4B::BLACK);
    editBox->setFontSize(static_cast<int>(uiFontSize));
    editBox->setFontColor(Color4B::BLACK);
    editBox->setInputFlag(ui::EditBox::InputFlag::SENSITIVE);
    header->addChild(editBox);
  }

  listView = ui::ListView::create();
  listView->setContentSize(Size(w, h - kFieldHeight));
  listView->setBackGroundColorType(BackGroundColorType::SOLID);
  listView->setBackGroundColor(Color3B::WHITE);
  listView->setPosition(Vec2::ZERO);
  // Naming the callback type selects the scroll-event overload of addEventListener, not the one
  // for item selection.
  ui::ScrollView::ccScrollViewCallback onScroll = [this](Ref* sender, ui::ScrollView::EventType type) {
    onScrollEvent(sender, type);
  };
  listView->addEventListener(onScroll);
  addChild(listView);
}

void SearchListView::addItem(const std::string& text) {
  // Indexes start at 1: the count is taken before the record is added, so the first gets 0 + 1.
  // The row later carries this number as its tag. No row appears until rebuildItems runs.
  records.push_back(SearchRecord{recordCount() + 1, text});
}

void SearchListView::releaseRows() {
  // Gives back the reference taken in buildRow. filteredItems and selectedItem merely borrow these
  // rows, so they must be emptied along with builtItems.
  for (SearchItem* row : builtItems) row->release();
  builtItems.clear();
  filteredItems.clear();
  selectedItem = nullptr;
}

SearchItem* SearchListView::buildRow(const SearchRecord& record) {
  SearchItem* row = SearchItem::create(Size(getContentSize().width, kRowHeight), record.text);
  if (!row) return nullptr;
  row->setTag(record.index);
  row->setClickCallback([this](Ref* sender) { onItemClicked(static_cast<SearchItem*>(sender)); });
  // The view needs its own reference: hidden rows have no parent, and showPage takes listed rows
  // out of the list and may put them back later.
  row->retain();
  builtItems.push_back(row);
  return row;
}

// Builds the next `count` records; shown rows also go to the list and the
// filtered rows, hidden ones wait for the filter and paging.
void SearchListView::buildBatch(int count, bool shown) {
  // Stops at the last record: with 20 built, a count of 20 and 33 records, end is 33 and 13 rows
  // are made.
  int end = std::min(builtCount + count, recordCount());
  for (int i = builtCount; i < end; ++i) {
    SearchItem* row = buildRow(records[i]);
    if (!row || !shown) continue;
    listView->pushBackCustomItem(row);
    filteredItems.push_back(row);
  }
  // Moves on even past a record whose row could not be created, so the scheduled steps always
  // finish.
  builtCount = end;
}

void SearchListView::rebuildItems(int count) {
  // Timers of an earlier build must stop first, or they would go on adding rows to the new one.
  unschedule(kPageKey);
  unschedule(kRestKey);
  releaseRows();
  builtCount = 0;
  // A count of 0, below 0 or above the number of records means all of them.
  pageTotal = (count > 0 && count <= recordCount()) ? count : recordCount();
  // If kBatch were 20, a page of 50 out of 120 records would get 20 rows here, then 20 and 10 on
  // later ticks. One more tick marks the selection, after which the other 70 are built hidden.
  building = pageTotal > kBatch;
  buildBatch(building ? kBatch : pageTotal, true);
  if (listView) listView->refreshView();
  if (building) {
    schedule([this](float dt) { buildNextItems(dt); }, kPageKey);
    return;
  }
  // A short page is complete now: mark it, and still prepare the records
  // beyond it so that the filter and paging reach them.
  markSelected();
  if (builtCount < recordCount()) schedule([this](float dt) { prebuildRestItems(dt); }, kRestKey);
}

void SearchListView::buildNextItems(float) {
  if (builtCount < pageTotal) {
    buildBatch(std::min(kBatch, pageTotal - builtCount), true);
    listView->refreshView();
    return;
  }
  markSelected();
  building = false;
  unschedule(kPageKey);
  if (builtCount < recordCount()) schedule([this](float dt) { prebuildRestItems(dt); }, kRestKey);
}

void SearchListView::prebuildRestItems(float) {
  if (builtCount >= recordCount()) {
    unschedule(kRestKey);
    return;
  }
  buildBatch(std::min(kBatch, recordCount() - builtCount), false);
}

void SearchListView::markSelected() {
  // The first built row that contains the text wins, so a partial match counts. Rows not built yet
  // are not searched, and with no match the present selection stays.
  auto found = std::find_if(builtItems.begin(), builtItems.end(), [this](SearchItem* row) {
    return containsIgnoreCase(row->getText(), selectedText);
  });
  if (found == builtItems.end()) return;
  if (selectedItem && selectedItem != *found) selectedItem->setSelected(false);
  selectedItem = *found;
  selectedItem->setSelected(true);
}

void SearchListView::setSelectedText(const std::string& text) {
  selectedText = text;
  // During a paged build the mark is left to buildNextItems, which sets it when the page is
  // complete.
  if (!building && !builtItems.empty()) markSelected();
}

void SearchListView::showPage() {
  if (!listView) return;
  listView->removeAllItems();
  // Lists at most one page of the matches; onScrollEvent adds the others.
  int shown = std::min(pageTotal, static_cast<int>(filteredItems.size()));
  for (int i = 0; i < shown; ++i) listView->pushBackCustomItem(filteredItems[i]);
  listView->refreshView();
  listView->jumpToTop();
}

void SearchListView::editBoxTextChanged(ui::EditBox*, const std::string& text) {
  if (!filterEnabled) return;
  hasFilterText = !text.empty();
  // Each keystroke restarts the delay, so the filter runs once typing pauses. Return skips the
  // wait and cancels the pending run.
  unschedule(kFilterKey);
  scheduleOnce([this](float) { applyFilter(); }, kFilterDelay, kFilterKey);
}

void SearchListView::onEditReturn(ui::EditBox*) {
  if (!filterEnabled) return;
  unschedule(kFilterKey);
  applyFilter();
}

void SearchListView::applyFilter() {
  std::string prefix = editBox ? editBox->getText() : "";
  filteredItems.clear();
  for (SearchItem* row : builtItems)
    if (startsWithIgnoreCase(row->getText(), prefix)) filteredItems.push_back(row);
  showPage();
}

void SearchListView::onScrollEvent(Ref*, ui::ScrollView::EventType type) {
  if (type != ui::ScrollView::EventType::SCROLL_TO_BOTTOM || !listView) return;
  if (!hasFilterText) {
    // With an empty field, scrolling lifts the page limit and extends filteredItems with the next
    // built rows. This relies on filteredItems being the leading part of builtItems, so its size
    // is also the position to continue from.
    pageTotal = recordCount();
    size_t have = filteredItems.size();
    if (have < builtItems.size()) {
      size_t add = std::min<size_t>(kBatch, builtItems.size() - have);
      filteredItems.insert(filteredItems.end(), builtItems.begin() + have, builtItems.begin() + have + add);
    }
  }
  size_t listed = listView->getItems().size();
  if (listed >= filteredItems.size()) return;
  // Applies with and without a filter: if kBatch were 20, 50 listed rows out of 90 matches would
  // become 70.
  size_t add = std::min<size_t>(kBatch, filteredItems.size() - listed);
  for (size_t i = listed; i < listed + add; ++i) listView->pushBackCustomItem(filteredItems[i]);
  listView->refreshView();
}

void SearchListView::onItemClicked(SearchItem* row) {
  if (selectedItem && selectedItem->isSelected()) selectedItem->setSelected(false);
  selectedItem = row;
  if (row && !row->isSelected()) row->setSelected(true);
  // The selection is already updated for the callback, and the retain lets the callback close this
  // view.
  retain();
  if (selectCallback) selectCallback(this);
  release();
}

void SearchListView::onEnter() {
  ui::Layout::onEnter();
  touchListener = EventListenerTouchOneByOne::create();
  touchListener->setSwallowTouches(true);
  auto outside = [this](Touch* touch) {
    Vec2 p = convertToNodeSpace(touch->getLocation());
    const Size& size = getContentSize();
    return p.x < 0 || p.y < 0 || p.x > size.width || p.y > size.height;
  };
  // Only touches that begin outside are claimed; those inside pass on to the field and the rows.
  touchListener->onTouchBegan = [outside](Touch* touch, Event*) { return outside(touch); };
  touchListener->onTouchMoved = [](Touch*, Event*) {};
  touchListener->onTouchEnded = [this, outside](Touch* touch, Event*) {
    // Checked again on release, so a finger that slides into the view does not close it.
    if (!outside(touch)) return;
    retain();
    removeFromParentAndCleanup(true);
    release();
  };
  getEventDispatcher()->addEventListenerWithSceneGraphPriority(touchListener, this);
}

void SearchListView::onExit() {
  ui::Layout::onExit();
  getEventDispatcher()->removeEventListenersForTarget(this, false);
  // The dispatcher owned the listener, so the pointer must not be used after the removal.
  touchListener = nullptr;
}
