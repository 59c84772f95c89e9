// A pick list with a search field: rows built in batches over frames, a
// prefix filter that runs 0.5 s after typing, paging at the bottom. Owns its
// records and one reference on every built row. UI thread only.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "cocos2d.h"

class SearchItem;

struct SearchRecord {
  int index;  // 1-based position, the tag of its row
  std::string text;
};

class SearchListView : public cocos2d::ui::Layout, public cocos2d::ui::EditBoxDelegate {
 public:
  static SearchListView* create(const cocos2d::Size& size, bool filterEnabled);
  virtual bool initWithSize(const cocos2d::Size& size, bool filterEnabled);
  ~SearchListView() override;

  void addItem(const std::string& text);
  void rebuildItems(int count);
  void showPage();
  // Marks the row of this value once the page is built (at once when it is).
  void setSelectedText(const std::string& text);
  void setSelectCallback(const std::function<void(cocos2d::Ref*)>& callback) { selectCallback = callback; }
  SearchItem* getSelectedItem() const { return selectedItem; }
  const std::vector<SearchItem*>& getBuiltItems() const { return builtItems; }
  const std::vector<SearchItem*>& getFilteredItems() const { return filteredItems; }
  bool isBuilding() const { return building; }

  void editBoxTextChanged(cocos2d::ui::EditBox* box, const std::string& text) override;
  void editBoxReturn(cocos2d::ui::EditBox* box) override { onEditReturn(box); }
  void onEditReturn(cocos2d::ui::EditBox* box);
  void applyFilter();
  void onScrollEvent(cocos2d::Ref* sender, cocos2d::ui::ScrollView::EventType type);
  void onItemClicked(SearchItem* row);

  void onEnter() override;
  void onExit() override;

  cocos2d::ui::EditBox* editBox = nullptr;
  cocos2d::ui::ListView* listView = nullptr;

  static constexpr int kBatch = 40;
  static constexpr float kFilterDelay = 0.5f;  // after the last change of the search text

 private:
  void build();
  SearchItem* buildRow(const SearchRecord& record);
  void buildBatch(int count, bool shown);
  void buildNextItems(float dt);
  void prebuildRestItems(float dt);
  void markSelected();
  void releaseRows();
  int recordCount() const { return static_cast<int>(records.size()); }

  cocos2d::EventListenerTouchOneByOne* touchListener = nullptr;
  SearchItem* selectedItem = nullptr;
  std::vector<SearchRecord> records;
  std::vector<SearchItem*> builtItems;
  std::vector<SearchItem*> filteredItems;
  std::function<void(cocos2d::Ref*)> selectCallback;
  bool filterEnabled = false;
  int builtCount = 0;
  int pageTotal = 0;
  bool building = false;
  std::string selectedText;
  bool hasFilterText = false;
};
