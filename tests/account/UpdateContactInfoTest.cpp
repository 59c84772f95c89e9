// The contact editor: an admin editing another user (authorization code
// behind his own password, "Active", delete) and a user editing himself.
#include "AccountScreenFixture.h"
#include "account/AccountNavigation.h"
#include "account/UpdateContactInfo.h"
#include "account/UserInfoList.h"
#include "core/base/SecretSettings.h"
#include "ui/dialogs/PopEditBox.h"
#include "ui/lists/ItemSwitchButtonStd.h"
#include "ui/lists/UIEditCellButton.h"
#include "ui/widgets/SelectItem.h"
#include "ui/widgets/TopBar.h"


namespace {

class ContactEditorTest : public accounttest::AccountScreenTest {
 protected:
  // The count is taken before navigating, so open can be called again in one test: after two
  // earlier loads it waits for the third. The wait uses EXPECT because a gtest ASSERT cannot be
  // used in a function that returns a value.
  UpdateContactInfo* open(int userId) {
    size_t before = screens->requests(26).size();
    AccountNavigation::showContact(userId);
    tick();
    EXPECT_TRUE(waitForRequests(26, before + 1));
    settle();
    return shown<UpdateContactInfo>();
  }
  // Reads the whole record and writes it back with only the role changed, so the id and the other
  // fields stay. Call it before open, since the screen shown afterwards is the one expected to
  // lack the admin rows.
  void becomeOrdinaryUser() {
    UserInfo me = data()->getUserInfo();
    me.role = "user";
    data()->setUserInfo(me);
  }
  // Reads this device's own copy of the code, kept per account and user, not the server's record.
  std::string storedCode(int userId) {
    return SecretSettings::load(SecretSettings::securityCodeKey(kAccountId, userId));
  }
  // getChildByName looks at direct children only, so this finds a dialog attached to the editor
  // itself. The delete confirmation hangs on the scene and has to be looked up there.
  PopListView* codeDialog(UpdateContactInfo* screen) {
    return dynamic_cast<PopListView*>(screen->getChildByName(PopListView::kNodeName));
  }
  // The "|" after each text keeps a search from matching across two neighbouring labels. Without a
  // dialog the result is empty.
  std::string dialogText(UpdateContactInfo* screen) {
    std::vector<cocos2d::ui::Text*> texts;
    if (PopListView* d = codeDialog(screen)) collect(d, texts);
    std::string all;
    for (auto* t : texts) all += t->getString() + "|";
    return all;
  }
  // Row 9, then the admin's own password in the input page.
  void openCode(UpdateContactInfo* screen, const std::string& password) {
    // Two calls in one test need this count: the wrong password is request 1, the right one waits
    // for request 2.
    size_t before = screens->requests(125).size();
    // A failed ASSERT leaves only this helper; the calling test runs on and fails at its own
    // checks.
    ASSERT_TRUE(tapNode(screen->authCodeRow->rowButton));
    // The input page needs a moment to open before it can take the typed keys.
    harness.advance(0.1f);
    ASSERT_TRUE(harness.typeText(password));
    ASSERT_TRUE(harness.pressReturn());
    harness.advance(0.5f);
    ASSERT_TRUE(waitForRequests(125, before + 1));
    settle();
  }
};

TEST_F(ContactEditorTest, AdminEditsAnotherUserFromTheContactEmail) {
  UpdateContactInfo* screen = open(8);
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(screens->requests(26).back()["userId"].asInt(), 8);
  EXPECT_EQ(screen->topBar->titleText->getString(), "EDIT CONTACT");
  EXPECT_EQ(screen->form.emailField->getText(), "ben@example.org");
  EXPECT_EQ(screen->form.userNameField->getText(), "ben");
  EXPECT_EQ(screen->form.phoneField->getText(), "555-0102");
  ASSERT_NE(screen->authCodeRow, nullptr);
  ASSERT_NE(screen->activeRow, nullptr);
  ASSERT_NE(screen->deleteButton, nullptr);
  EXPECT_TRUE(screen->activeRow->isOn());

  // An empty user name is refused; an empty e-mail is not.
  screen->form.userNameField->setText("");
  ASSERT_TRUE(tapNode(screen->topBar->rightButton));
  EXPECT_TRUE(messageHas("Username must be alpha-numeric")) << messageShown();
  closeMessage();
  ASSERT_TRUE(type(screen->form.userNameField, "benny"));
  screen->form.emailField->setText("");
  ASSERT_TRUE(tapNode(screen->topBar->rightButton));
  ASSERT_TRUE(waitForRequests(23, 1));
  settle();
  // front() is the first save ever sent. Had the attempt with the empty name gone out, it would be
  // found here with an empty username instead of "benny".
  Json::Value sent = screens->requests(23).front();
  EXPECT_EQ(sent["userId"].asInt(), 8);
  EXPECT_EQ(sent["username"].asString(), "benny");
  EXPECT_EQ(sent["email"].asString(), "");
  EXPECT_NE(harness.findAnywhere("Home"), nullptr);  // a save leads home
}

TEST_F(ContactEditorTest, OrdinaryUserSeesOnlyHisFormAndGoesHome) {
  becomeOrdinaryUser();
  UpdateContactInfo* screen = open(kAdminId);
  ASSERT_NE(screen, nullptr);
  // The admin's controls are not created at all for an ordinary user, so code using these pointers
  // has to allow for null.
  EXPECT_EQ(screen->authCodeRow, nullptr);
  EXPECT_EQ(screen->activeRow, nullptr);
  EXPECT_EQ(screen->deleteButton, nullptr);
  ASSERT_TRUE(tapNode(screen->topBar->leftButton));
  EXPECT_NE(harness.findAnywhere("Home"), nullptr);
}

// Another user's code is a secret: the admin's password first, then the
// dialog; a reset gives the user a new code the admin sees at once.
TEST_F(ContactEditorTest, CodeNeedsThePasswordAndResetGivesANewOne) {
  UpdateContactInfo* screen = open(8);
  EXPECT_EQ(screen->getAuthCodeText(), "App already installed");  // Ben has no auth key
  openCode(screen, "wrong");
  EXPECT_TRUE(messageHas("The password is invalid!")) << messageShown();
  EXPECT_EQ(codeDialog(screen), nullptr);
  closeMessage();

  openCode(screen, "correct horse");
  ASSERT_NE(codeDialog(screen), nullptr);
  EXPECT_NE(dialogText(screen).find("Authorization Code:App already installed"), std::string::npos)
      << dialogText(screen);
  ASSERT_TRUE(tapNode(codeDialog(screen)->okButton));  // "Reset"
  ASSERT_TRUE(waitForRequests(124, 1));
  settle();
  std::string code = storedCode(8);
  ASSERT_EQ(code.size(), 12u);
  EXPECT_EQ(screens->requests(124).front()["userId"].asInt(), 8);
  // The new code has to open the key the server now holds for user 8, which shows that the local
  // code and the server's key were changed together.
  EXPECT_EQ(screens->unwrapAuthKey(8, code), kMediaKeyHex);
  ASSERT_NE(codeDialog(screen), nullptr);
  // The dialog is read again after the reset: its text has gone from "App already installed" to
  // the new code.
  EXPECT_NE(dialogText(screen).find("Authorization Code:" + code), std::string::npos) << dialogText(screen);
}

// The password page answers this screen: Escape closes the page as its back
// button does, and a screen that goes away takes the page with it, so the
// password typed afterwards reaches no freed screen and is never sent.
TEST_F(ContactEditorTest, ThePasswordPageNeverAnswersAScreenThatLeft) {
  // Searches the scene's children, because the password page is attached there and not to the
  // editor; it would not vanish with the editor by itself. The cast on the null return gives both
  // returns the same type, which the lambda's deduced return type requires.
  auto page = [this] {
    for (cocos2d::Node* child : harness.scene()->getChildren())
      if (auto* found = dynamic_cast<PopEditBox*>(child)) return found;
    return static_cast<PopEditBox*>(nullptr);
  };
  for (bool escape : {true, false}) {
    SCOPED_TRACE(escape ? "escape" : "the screen replaced");
    UpdateContactInfo* screen = open(8);
    ASSERT_NE(screen, nullptr);
    size_t before = screens->requests(125).size();
    ASSERT_TRUE(tapNode(screen->authCodeRow->rowButton));
    harness.advance(0.1f);
    ASSERT_NE(page(), nullptr);
    if (escape) {
      harness.pressBack();
    } else {
      AccountNavigation::showUserList();  // as a reply that leads elsewhere
    }
    harness.advance(0.1f);
    EXPECT_EQ(page(), nullptr);
    // Escape closes only the page, so the editor is still shown; in the other turn the user list
    // has taken its place.
    EXPECT_EQ(shown<UpdateContactInfo>() != nullptr, escape);
    // The results are ignored on purpose: with the page gone there may be no field to take the
    // keys. What counts is that no request 125 follows.
    harness.typeText("correct horse");
    harness.pressReturn();
    harness.advance(0.5f);
    settle();
    EXPECT_EQ(screens->requests(125).size(), before);
  }
}

TEST_F(ContactEditorTest, StoredCodesAreCheckedAgainstTheUsersKey) {
  struct Case {
    const char* stored;
    const char* shown;
    const char* kept;
  };
  // Each row gives the code stored before opening, the text shown and what is left in the store.
  // "WrongCode234" does not fit user 9's key and is dropped, while "CyCode456789" fits and stays.
  const Case cases[] = {
      {"", "Local not saved authorization code", ""},
      {"WrongCode234", "Authorization code already update", ""},
      {"CyCode456789", "CyCode456789", "CyCode456789"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    // Has to precede open, because opening the screen is what checks the stored code.
    data()->setUserAuthKey(9, c.stored);
    UpdateContactInfo* screen = open(9);
    EXPECT_EQ(screen->getAuthCodeText(), c.shown);
    EXPECT_EQ(storedCode(9), c.kept);
  }
  // A user without an auth key: this device's code for him goes.
  data()->setUserAuthKey(8, "AnyCode23456");
  open(8);
  EXPECT_EQ(storedCode(8), "");
}

TEST_F(ContactEditorTest, RefusedActiveChangePutsTheSwitchBack) {
  screens->setFailure(24, "cannot deactivate");
  UpdateContactInfo* screen = open(8);
  ASSERT_TRUE(screen->activeRow->isOn());
  ASSERT_TRUE(tapNode(screen->activeRow->switchItem));
  ASSERT_TRUE(waitForRequests(24, 1));
  settle();
  // Compares with a JSON boolean, so a number 0 in the request would fail here, although the user
  // store keeps the state as 0 or 1.
  EXPECT_EQ(screens->requests(24).front()["isActivated"], Json::Value(false));
  EXPECT_TRUE(messageHas("cannot deactivate")) << messageShown();
  EXPECT_TRUE(screen->activeRow->isOn());

  screens->setFailure(24, "");
  closeMessage();
  ASSERT_TRUE(tapNode(screen->activeRow->switchItem));
  // The refused change was counted too, so the second attempt is request 2.
  ASSERT_TRUE(waitForRequests(24, 2));
  settle();
  EXPECT_FALSE(screen->activeRow->isOn());
  EXPECT_EQ(screens->user(8)["is_activated"].asInt(), 0);
}

TEST_F(ContactEditorTest, DeleteAsksThenRemovesOrShowsTheRefusal) {
  screens->setFailure(21, "user owns cameras");
  UpdateContactInfo* screen = open(9);
  ASSERT_TRUE(tapNode(screen->deleteButton));
  EXPECT_TRUE(messageHas("Are you sure to delete this contact?")) << messageShown();
  // Looked up on the scene, where this dialog is attached; codeDialog would not find it.
  auto* confirm = dynamic_cast<PopListView*>(harness.scene()->getChildByName(PopListView::kNodeName));
  ASSERT_NE(confirm, nullptr);
  ASSERT_TRUE(harness.tap(confirm->okButton));
  ASSERT_TRUE(waitForRequests(21, 1));
  settle();
  EXPECT_TRUE(messageHas("user owns cameras")) << messageShown();
  // The same screen object must still be shown: a refused deletion neither leaves nor rebuilds the
  // editor.
  EXPECT_EQ(shown<UpdateContactInfo>(), screen);
  closeMessage();

  screens->setFailure(21, "");
  ASSERT_TRUE(tapNode(screen->deleteButton));
  // The second tap opens a dialog of its own, so the pointer from the first round must not be used
  // again.
  confirm = dynamic_cast<PopListView*>(harness.scene()->getChildByName(PopListView::kNodeName));
  ASSERT_NE(confirm, nullptr);
  ASSERT_TRUE(harness.tap(confirm->okButton));
  ASSERT_TRUE(waitForRequests(21, 2));
  settle();
  EXPECT_EQ(screens->requests(21).back()["userId"].asInt(), 9);
  EXPECT_TRUE(screens->user(9).isNull());
  EXPECT_NE(shown<UserInfoList>(), nullptr);
}

}  // namespace
