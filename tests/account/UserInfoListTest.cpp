// The user list and the add-user form against the stand-in's user store.
#include "AccountScreenFixture.h"
#include "account/AccountNavigation.h"
#include "account/AddUsers.h"
#include "account/UpdateAccountInfo.h"
#include "account/UpdateContactInfo.h"
#include "account/UserInfoList.h"
#include "core/base/SecretSettings.h"
#include "ui/lists/UIEditCellButton.h"
#include "ui/widgets/TopBar.h"


namespace {

class UserListTest : public accounttest::AccountScreenTest {
 protected:
  // Raises the expected total by one per call, so it fits only while every list request of the
  // test comes from here. A test that sends request 27 itself has to count on from that.
  UserInfoList* openList() {
    AccountNavigation::showUserList();
    tick();
    EXPECT_TRUE(waitForRequests(27, ++listRequests));
    settle();
    return shown<UserInfoList>();
  }
  // The title is the last text found in a row. Items that are not row buttons are skipped, while a
  // row without texts still adds an empty title, so the result keeps one entry per row.
  std::vector<std::string> rowTitles(UserInfoList* list) {
    std::vector<std::string> titles;
    for (auto* item : list->listView->getItems()) {
      auto* row = dynamic_cast<UIEditCellButton*>(item);
      if (!row) continue;
      std::vector<cocos2d::ui::Text*> texts;
      collect(row, texts);
      titles.push_back(texts.empty() ? "" : texts.back()->getString());
    }
    return titles;
  }
  // A row carries the user id as its tag; null when the user is not listed.
  UIEditCellButton* rowOf(UserInfoList* list, int userId) {
    for (auto* item : list->listView->getItems())
      if (item->getTag() == userId) return dynamic_cast<UIEditCellButton*>(item);
    return nullptr;
  }
  size_t listRequests = 0;
};

TEST_F(UserListTest, AdminsFirstAndTitlesFallBackToUserNameThenEmail) {
  Json::Value late;
  late["id"] = 12;
  late["role"] = "admin";
  late["first_name"] = "Dee";
  late["last_name"] = "Ray";
  late["is_activated"] = 1;
  screens->putUser(late);  // an admin listed after ordinary users
  UserInfoList* list = openList();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(shownViewName(), "UserInfoList");
  EXPECT_EQ(list->topBar->titleText->getString(), "USER LIST");
  std::vector<int> ids;
  for (const auto& u : list->getUsers()) ids.push_back(u.id);
  // The admins 7 and 12 come first, then 8 and 9. Inside each group the order of the reply is
  // kept.
  EXPECT_EQ(ids, (std::vector<int>{7, 12, 8, 9}));
  // Ben has no names (user name), Cy has names; a user with neither name nor
  // user name is titled by the contact e-mail.
  EXPECT_EQ(rowTitles(list), (std::vector<std::string>{"Ada Lee", "Dee Ray", "ben", "Cy Moss"}));
  // Built by hand and given straight to titleOf, so no such user has to exist on the server.
  UserListEntry noName;
  noName.contactEmail = "x@example.org";
  EXPECT_EQ(UserInfoList::titleOf(noName), "x@example.org");
}

TEST_F(UserListTest, TwoAdminsLeaveTheSessionWithItsOwnAuthKey) {
  // Read before the list is opened, to have the value the session must still hold afterwards.
  std::string own = screens->user(kAdminId)["auth_key"].asString();
  ASSERT_EQ(own.size(), 160u);
  Json::Value other;
  other["id"] = 12;
  other["role"] = "admin";
  other["username"] = "dee";
  other["auth_key"] = screens->wrapMediaKey("DeeCode23456");
  screens->putUser(other);  // the later admin in the reply
  ASSERT_NE(openList(), nullptr);
  // A list that took the key from whichever admin came last in the reply would leave the session
  // with the key of user 12.
  EXPECT_EQ(data()->getAuthKey(), own);
}

TEST_F(UserListTest, RowsOpenTheOwnEditorOrTheContactEditorAndAddOpensTheForm) {
  UserInfoList* list = openList();
  ASSERT_NE(list, nullptr);
  ASSERT_TRUE(tapNode(rowOf(list, 8)->rowButton));
  ASSERT_NE(shown<UpdateContactInfo>(), nullptr);
  EXPECT_EQ(shown<UpdateContactInfo>()->getUserId(), 8);
  EXPECT_EQ(shownViewName(), "UpdateContactInfo");
  // Lets the opened editor finish its own requests before the list is opened again. The list then
  // has to be fetched anew, as the earlier pointer belongs to a screen that was left.
  settle();

  list = openList();
  ASSERT_TRUE(tapNode(rowOf(list, kAdminId)->rowButton));
  EXPECT_NE(shown<UpdateAccountInfo>(), nullptr);
  EXPECT_EQ(shownViewName(), "UpdateAccountInfo");
  settle();

  list = openList();
  ASSERT_TRUE(tapNode(list->topBar->rightButton));
  EXPECT_NE(shown<AddUsers>(), nullptr);
  EXPECT_EQ(shownViewName(), "AddUsers");
}

TEST_F(UserListTest, RefusedListKeepsTheRowsAndBackShowsHome) {
  UserInfoList* list = openList();
  ASSERT_EQ(list->getUsers().size(), 3u);
  screens->setFailure(27, "list unavailable");
  listRequests = 0;
  mgr()->addRequest(27, 0, "{}", kAes, -1);
  // openList accounted for the first request, so the refused one is the second.
  ASSERT_TRUE(waitForRequests(27, 2));
  settle();
  EXPECT_EQ(list->getUsers().size(), 3u);
  EXPECT_EQ(rowTitles(list).size(), 3u);
  ASSERT_TRUE(tapNode(list->topBar->leftButton));
  EXPECT_NE(harness.findAnywhere("Home"), nullptr);
}

// --- Add-user form -----------------------------------------------------------

class AddUserTest : public UserListTest {
 protected:
  AddUsers* openForm() {
    AccountNavigation::showAddUser();
    tick();
    return shown<AddUsers>();
  }
  // The e-mail field is left untouched for an empty address, which is how the tests submit a form
  // without one. A failed ASSERT ends only this helper, not the calling test.
  void fill(AddUsers* form, const std::string& user, const std::string& password, const std::string& email) {
    ASSERT_TRUE(type(form->firstNameField, "Eve"));
    ASSERT_TRUE(type(form->userNameField, user));
    ASSERT_TRUE(type(form->passwordField, password));
    if (!email.empty()) {
      ASSERT_TRUE(type(form->emailField, email));
    }
  }
};

TEST_F(AddUserTest, ChecksUserNameThenPasswordThenEmail) {
  struct Case {
    const char* user;
    const char* password;
    const char* email;
    const char* message;  // "" when the form is sent
  };
  const Case cases[] = {
      {"eve_17charactersx", "abc1234", "", "Username must be alpha-numeric"},
      {"eve smith", "abc1234", "", "Username must be alpha-numeric"},
      {"eve-s", "abc1234", "", "Username must be alpha-numeric"},
      {"eve", "abcdefg", "eve@example", "Password must be at least 7"},
      {"eve", "abc 1234", "", "Password must be at least 7"},
      {"eve", "abc1234", "eve@example", "Email Address is invalid!"},
      {"eve", "abc1234", "eve@example.c", "Email Address is invalid!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.user) + " / " + c.password + " / " + c.email);
    // Each case starts with a new form, so nothing typed earlier is left in the fields.
    AddUsers* form = openForm();
    ASSERT_NE(form, nullptr);
    fill(form, c.user, c.password, c.email);
    ASSERT_TRUE(tapNode(form->topBar->rightButton));
    EXPECT_TRUE(messageHas(c.message)) << messageShown();
    closeMessage();
  }
  tick();
  EXPECT_TRUE(screens->requests(20).empty());
}

// The code shown in the form opens the key the server now keeps for the new
// user: a device of that user obtains the account's media key with it.
TEST_F(AddUserTest, NewUsersCodeOpensTheMediaKeyAndIsKeptLocally) {
  AddUsers* form = openForm();
  ASSERT_NE(form, nullptr);
  // The code exists as soon as the form opens, before anything is sent, and the field shows that
  // same code.
  std::string code = form->getAuthCode();
  ASSERT_EQ(code.size(), 12u);
  EXPECT_EQ(form->authCodeField->getText(), code);
  fill(form, "eve", "abc1234", "");  // an empty e-mail is accepted
  ASSERT_TRUE(tapNode(form->topBar->rightButton));
  ASSERT_TRUE(waitForRequests(20, 1));
  settle();
  Json::Value sent = screens->requests(20).front();
  EXPECT_EQ(sent["username"].asString(), "eve");
  EXPECT_EQ(sent["email"].asString(), "");
  EXPECT_EQ(sent["firstName"].asString(), "Eve");
  // The server assigns the id, so the new user is found by name; 0 stands for not found.
  int newId = 0;
  for (int id : screens->userIds()) {
    if (screens->user(id)["username"].asString() == "eve") newId = id;
  }
  ASSERT_GT(newId, 0);
  EXPECT_EQ(screens->unwrapAuthKey(newId, code), kMediaKeyHex);
  // A wrong code yields an empty result, so the match above does depend on the code.
  EXPECT_EQ(screens->unwrapAuthKey(newId, "WrongCode234"), "");
  // The local copy is filed under the new user's id, so it can be written only once the server has
  // assigned one.
  EXPECT_EQ(SecretSettings::load(SecretSettings::securityCodeKey(kAccountId, newId)), code);
  EXPECT_NE(shown<UserInfoList>(), nullptr);
}

TEST_F(AddUserTest, RefusalShowsTheServersMessageAndStoresNothing) {
  screens->setFailure(20, "Username already exists");
  AddUsers* form = openForm();
  fill(form, "ben", "abc1234", "ben@example.org");
  ASSERT_TRUE(tapNode(form->topBar->rightButton));
  ASSERT_TRUE(waitForRequests(20, 1));
  settle();
  EXPECT_TRUE(messageHas("Username already exists")) << messageShown();
  // The same form stays open with its entries, so only the refused name needs changing.
  EXPECT_EQ(shown<AddUsers>(), form);
  EXPECT_EQ(form->userNameField->getText(), "ben");
}

// Without the account's media key there is nothing to give the new user.
TEST_F(AddUserTest, NoMediaKeyRefusesBeforeSending) {
  // Removed before the form opens, so it never has a key to wrap for the new user.
  data()->setDeviceKey("");
  AddUsers* form = openForm();
  fill(form, "eve", "abc1234", "");
  ASSERT_TRUE(tapNode(form->topBar->rightButton));
  tick();
  EXPECT_TRUE(messageHas("AuthKey Error")) << messageShown();
  // Twenty more ticks give a late request the chance to show up before its absence is checked.
  for (int i = 0; i < 20; ++i) tick();
  EXPECT_TRUE(screens->requests(20).empty());
}

}  // namespace
