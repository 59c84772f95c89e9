/*
 * Builds the shared pieces of a page and hands each to its page or bar, keeping no state of its
 * own. The title bar has to be made before the buttons, since their helpers put them into that
 * bar. List and bar use the same height sum, so the list's height equals the bar's vertical
 * position.
 */
#include "ui/frame/PageFrame.h"

#include <utility>

#include "core/base/AppValues.h"
#include "ui/base/LayoutValues.h"
#include "ui/widgets/TopBar.h"

void PageFrame::addBackground(cocos2d::ui::Layout* page, const cocos2d::Size& size, int z) {
  auto* background = cocos2d::ui::ImageView::create("background.png");
  background->setAnchorPoint(cocos2d::Vec2(0.5f, 0.5f));
  background->setPosition(cocos2d::Vec2(size.width / 2, size.height / 2));
  page->addChild(background, z);
}

TopBar* PageFrame::addTitleBar(cocos2d::ui::Layout* page, const cocos2d::Size& size, const std::string& title) {
  auto* bar = TopBar::createWithTitle(title);
  bar->setPosition(cocos2d::Vec2(0, size.height - topBarHeight - statusBarHeight));
  // Order 100 draws the bar over children with a lower order, such as the list and a background at
  // its default 0.
  page->addChild(bar, 100);
  return bar;
}

cocos2d::ui::Button* PageFrame::addBackButton(TopBar* bar, std::function<void()> onBack) {
  auto* back = cocos2d::ui::Button::create("pub_back.png");
  back->setName("back");
  // The callback is moved into the listener and called unchecked, so it must not be empty.
  back->addClickEventListener([onBack = std::move(onBack)](cocos2d::Ref*) { onBack(); });
  bar->setLeftButton(back);
  return back;
}

cocos2d::ui::Button* PageFrame::addDoneButton(TopBar* bar, const std::string& text, std::function<void()> onDone) {
  auto* done = cocos2d::ui::Button::create();
  done->setName("done");
  done->setScale9Enabled(true);
  done->setAnchorPoint(cocos2d::Vec2(0, 0.5f));
  // No picture gives this button a size, so it is set here.
  done->setContentSize(cocos2d::Size(80, 80));
  done->setTitleText(text);
  done->setTitleFontName(uiFontName);
  done->setTitleFontSize(32);
  done->addClickEventListener([onDone = std::move(onDone)](cocos2d::Ref*) { onDone(); });
  bar->setRightButton(done);
  return done;
}

cocos2d::ui::ListView* PageFrame::addList(cocos2d::ui::Layout* page, const cocos2d::Size& size) {
  auto* list = cocos2d::ui::ListView::create();
  list->setName("List");
  list->setDirection(cocos2d::ui::ScrollView::Direction::VERTICAL);
  list->setContentSize(cocos2d::Size(size.width, size.height - topBarHeight - statusBarHeight));
  list->setPosition(cocos2d::Vec2::ZERO);
  page->addChild(list);
  return list;
}
