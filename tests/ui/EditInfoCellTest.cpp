/*
 * Checks that an edit cell works with and without an edit box, and that a titled field passes the
 * box's return event to its callback.
 */
#include "ui/lists/UIEditInfoCellLayout.h"

#include "UiFixture.h"

using namespace cocos2d;
using uitest::UiTest;

class EditInfoCellTest : public UiTest {};

TEST_F(EditInfoCellTest, EditCellWithoutEditBoxReadsEmpty) {
  auto* cell = new UIEditInfoCellLayout();
  ASSERT_TRUE(cell->init());
  cell->autorelease();
  EXPECT_EQ(cell->getText(), "");
  cell->setText("ignored");

  UIEditInfoCellLayout* field =
      UIEditInfoCellLayout::createTitledField(Size(640, 100), "Name", "Camera Name", "Front door", "pub_bu_white.png");
  ASSERT_NE(field->editBox, nullptr);
  EXPECT_EQ(field->getText(), "Front door");
  int returns = 0;
  field->returnCallback = [&returns](Ref*) { ++returns; };
  // Called directly in place of a real keyboard return; the callback must run once.
  field->editBoxReturn(field->editBox);
  EXPECT_EQ(returns, 1);
}
