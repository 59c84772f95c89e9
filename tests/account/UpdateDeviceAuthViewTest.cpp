// The associated-devices screen: rows from reply 121, addresses, deletion.
#include "AccountScreenFixture.h"
#include "account/AccountNavigation.h"
#include "account/DeviceAuthItem.h"
#include "account/UpdateAccountInfo.h"
#include "account/UpdateContactInfo.h"
#include "account/UpdateDeviceAuthView.h"
#include "core/base/JsonText.h"
#include "core/base/NumberTimeFormat.h"
#include "ui/widgets/TopBar.h"


namespace {

class DeviceListTest : public accounttest::AccountScreenTest {
 protected:
  UpdateDeviceAuthView* openFor(int userId) {
    size_t before = screens->requests(121).size();
    AccountNavigation::showAssociatedDevices(userId);
    tick();
    EXPECT_TRUE(waitForRequests(121, before + 1));
    settle();
    return shown<UpdateDeviceAuthView>();
  }
  // A row's tag is its address id. Null means that no such row exists, which the deletion tests
  // use to see whether a row has gone.
  static DeviceAuthItem* row(UpdateDeviceAuthView* view, int addrId) {
    for (auto* item : view->listView->getItems())
      if (item->getTag() == addrId) return dynamic_cast<DeviceAuthItem*>(item);
    return nullptr;
  }
  void setOwnAddrId(int id) {
    SessionState::getInstance()->update([id](SessionSnapshot& s) { s.ownAddrId = id; });
  }
};

TEST(DeviceAddress, OnlyTheMappedIpv4PrefixGoes) {
  const std::pair<const char*, const char*> cases[] = {
      {"::ffff:10.0.0.5", "10.0.0.5"}, {"2001:db8::1", "2001:db8::1"}, {"192.168.1.4", "192.168.1.4"},
      {"::1", "::1"},                  {"::ffff:", "::ffff:"},         {"", ""},
      {"::ffff:2001:db8::1", "::ffff:2001:db8::1"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(UpdateDeviceAuthView::shownAddress(in), out) << in;
}

TEST_F(DeviceListTest, RowsShowNameTimeAndAddressOfEachDevice) {
  UpdateDeviceAuthView* view = openFor(kAdminId);
  ASSERT_NE(view, nullptr);
  Json::Value sent = screens->requests(121).back();
  EXPECT_EQ(sent["accountId"].asInt(), kAccountId);
  EXPECT_EQ(sent["userId"].asInt(), kAdminId);
  EXPECT_EQ(view->topBar->titleText->getString(), "ASSOCIATED DEVICES");
  DeviceAuthItem* phone = row(view, 501);
  DeviceAuthItem* pc = row(view, 502);
  ASSERT_NE(phone, nullptr);
  ASSERT_NE(pc, nullptr);
  EXPECT_EQ(phone->nameText->getString(), "Ada's phone");
  // The expected time comes from the same formatter, so this checks which timestamp is shown and
  // not how it is written.
  EXPECT_EQ(phone->timeText->getString(), "Last Login Time : " + formatTimestamp(1765500000, 0, false));
  EXPECT_EQ(phone->ipText->getString(), "Last Login IP : 10.0.0.5");
  EXPECT_EQ(pc->nameText->getString(), "Unknow");
  EXPECT_EQ(pc->timeText->getString(), "Last Login Time : No login information");
  EXPECT_EQ(pc->ipText->getString(), "Last Login IP : 2001:db8::1");
  EXPECT_EQ(view->getDevices().size(), 2u);

  // Every reply is the whole list: a second one replaces the rows.
  Json::Value again;
  again["accountId"] = kAccountId;
  again["userId"] = kAdminId;
  // Sent directly and not through navigation, so the open view receives the reply. If rows were
  // appended, the list would now hold 4 instead of 2.
  mgr()->addRequest(121, 0, jsonToString(again), kAes, -1);
  ASSERT_TRUE(waitForRequests(121, 2));
  settle();
  EXPECT_EQ(view->getDevices().size(), 2u);
  EXPECT_EQ(view->listView->getItems().size(), 2u);
}

TEST_F(DeviceListTest, UserWithoutDevicesSeesNoDevice) {
  UpdateDeviceAuthView* view = openFor(9);
  ASSERT_NE(view, nullptr);
  // The notice is itself an item of the list view, so an item count of 1 does not mean one device.
  ASSERT_EQ(view->listView->getItems().size(), 1u);
  std::vector<cocos2d::ui::Text*> texts;
  collect(view->listView, texts);
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts.front()->getString(), "No Device");
}

TEST_F(DeviceListTest, ThisDeviceCannotBeDeletedOthersAre) {
  setOwnAddrId(501);
  UpdateDeviceAuthView* view = openFor(kAdminId);
  ASSERT_TRUE(tapNode(row(view, 501)->deleteButton));
  EXPECT_TRUE(messageHas("You cannot delete the current equipment")) << messageShown();
  closeMessage();
  // Gives a request that should not exist ten ticks to arrive; an immediate check for emptiness
  // would prove little.
  for (int i = 0; i < 10; ++i) tick();
  EXPECT_TRUE(screens->requests(122).empty());

  ASSERT_TRUE(tapNode(row(view, 502)->deleteButton));
  ASSERT_TRUE(waitForRequests(122, 1));
  settle();
  Json::Value sent = screens->requests(122).front();
  EXPECT_EQ(sent["addrId"].asInt(), 502);
  EXPECT_EQ(sent["userId"].asInt(), kAdminId);
  EXPECT_EQ(row(view, 502), nullptr);
  EXPECT_NE(row(view, 501), nullptr);
  // The view's own device list has to shrink along with the visible rows, and the server's list
  // has to agree.
  EXPECT_EQ(view->getDevices().size(), 1u);
  EXPECT_EQ(screens->devices(kAdminId).size(), 1u);
}

TEST_F(DeviceListTest, RefusedDeletionShowsTheMessageAndKeepsTheRow) {
  screens->setFailure(122, "device is busy");
  UpdateDeviceAuthView* view = openFor(kAdminId);
  ASSERT_TRUE(tapNode(row(view, 502)->deleteButton));
  ASSERT_TRUE(waitForRequests(122, 1));
  settle();
  EXPECT_TRUE(messageHas("device is busy")) << messageShown();
  EXPECT_NE(row(view, 502), nullptr);
}

TEST_F(DeviceListTest, BackLeadsToTheEditorOfThatUser) {
  struct Case {
    const char* role;
    int user;
    const char* view;
    int editedUser;  // of the contact editor
  };
  // An admin goes back to the account editor for himself and to the contact editor for user 8. An
  // ordinary user lands in his own contact editor even when the list was opened for user 8; his id
  // is still kAdminId, since only the role changes.
  const Case cases[] = {{"admin", kAdminId, "UpdateAccountInfo", 0},
                        {"admin", 8, "UpdateContactInfo", 8},
                        {"user", 8, "UpdateContactInfo", kAdminId}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.role) + " " + std::to_string(c.user));
    UserInfo me = data()->getUserInfo();
    me.role = c.role;
    data()->setUserInfo(me);
    UpdateDeviceAuthView* view = openFor(c.user);
    ASSERT_TRUE(tapNode(view->topBar->leftButton));
    EXPECT_EQ(shownViewName(), c.view);
    // 0 marks the case that does not end in a contact editor, so there is no edited user to
    // compare.
    if (c.editedUser) {
      ASSERT_NE(shown<UpdateContactInfo>(), nullptr);
      EXPECT_EQ(shown<UpdateContactInfo>()->getUserId(), c.editedUser);
    }
    // Lets the editor just opened finish its traffic and clears any message before the next case
    // navigates away.
    settle();
    closeMessage();
  }
}

}  // namespace
