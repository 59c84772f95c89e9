// The own account editor: the form, the password page before the security
// code, and the code reset that must leave the session's key consistent.
#include "AccountScreenFixture.h"
#include "account/AccountNavigation.h"
#include "account/UpdateAccountInfo.h"
#include "account/UserInfoList.h"
#include "core/base/SecretSettings.h"
#include "ui/lists/UIEditCellButton.h"
#include "ui/widgets/BottomButton.h"
#include "ui/widgets/TopBar.h"


namespace {

// The numbers passed to requests() are the gateway's commands: 26 reads the user, 23 saves, 125
// checks the password and 124 stores a new auth key. Helpers that cause a request count the
// earlier ones first and wait for one more, so they work repeatedly within a test.
class AccountEditorTest : public accounttest::AccountScreenTest {
 protected:
  UpdateAccountInfo* open() {
    // Counted before the screen is shown. On a second open the count is at least 1 and the wait is
    // for the next one, so the first reply cannot be taken for the new one.
    size_t before = screens->requests(26).size();
    AccountNavigation::showOwnAccount();
    tick();
    EXPECT_TRUE(waitForRequests(26, before + 1));
    settle();
    return shown<UpdateAccountInfo>();
  }
  // Reads the saved setting, not the text on the screen, so the tests can tell a kept code from a
  // merely displayed one. Empty once the code has been erased.
  std::string storedCode() {
    return SecretSettings::load(SecretSettings::securityCodeKey(kAccountId, kAdminId));
  }
  // The dialog is a child of the screen itself; nullptr means that none is open.
  PopListView* codeDialog(UpdateAccountInfo* screen) {
    return dynamic_cast<PopListView*>(screen->getChildByName(PopListView::kNodeName));
  }
  // Joins all texts of the dialog with "|", so tests search for a part of it. Without a dialog the
  // result is empty and the search fails.
  std::string dialogText(UpdateAccountInfo* screen) {
    std::vector<cocos2d::ui::Text*> texts;
    if (PopListView* d = codeDialog(screen)) collect(d, texts);
    std::string all;
    for (auto* t : texts) all += t->getString() + "|";
    return all;
  }
  // Row 9, the password, "Next": the code dialog when the password holds.
  void passPasswordPage(UpdateAccountInfo* screen, const std::string& password) {
    // Returns once the password reply has been handled, whether or not the password was right; the
    // caller checks for the dialog. It has to start on the form page, where the security code row
    // is.
    ASSERT_TRUE(tapNode(screen->securityCodeRow->rowButton));
    ASSERT_EQ(screen->getPage(), UpdateAccountInfo::kPasswordPage);
    ASSERT_TRUE(type(screen->passwordField, password));
    auto* next = dynamic_cast<BottomButton*>(screen->rowList->getChildByName("next"));
    ASSERT_NE(next, nullptr);
    size_t before = screens->requests(125).size();
    // "next" is the row that holds the buttons; the part to tap is its child "right".
    ASSERT_TRUE(tapNode(next->getChildByName("right")));
    ASSERT_TRUE(waitForRequests(125, before + 1));
    settle();
  }
};

TEST_F(AccountEditorTest, FormShowsTheUserAndSavesWhatWasTyped) {
  UpdateAccountInfo* screen = open();
  ASSERT_NE(screen, nullptr);
  // The body is an empty object: the own account is requested without a user id.
  EXPECT_EQ(screens->requests(26).back(), Json::Value(Json::objectValue));
  EXPECT_EQ(screen->topBar->titleText->getString(), "EDIT ACCOUNT");
  EXPECT_EQ(screen->form.firstNameField->getText(), "Ada");
  EXPECT_EQ(screen->form.emailField->getText(), "ada@example.org");
  EXPECT_EQ(screen->form.mobileField->getText(), "");

  // An empty e-mail is refused; an empty user name is not.
  screen->form.emailField->setText("");
  ASSERT_TRUE(tapNode(screen->topBar->rightButton));
  EXPECT_TRUE(messageHas("Email Address is invalid!")) << messageShown();
  closeMessage();
  screen->form.userNameField->setText("");
  ASSERT_TRUE(type(screen->form.emailField, "ada@example.net"));
  ASSERT_TRUE(tapNode(screen->topBar->rightButton));
  ASSERT_TRUE(waitForRequests(23, 1));
  settle();
  // The first request ever sent must already hold the valid address. Had the refused attempt with
  // the empty e-mail been sent, it would be in front.
  Json::Value sent = screens->requests(23).front();
  EXPECT_EQ(sent["userId"].asInt(), kAdminId);
  EXPECT_EQ(sent["username"].asString(), "");
  EXPECT_EQ(sent["email"].asString(), "ada@example.net");
  // The form has one e-mail field, and its value also ends up as the contact address in the
  // server's record.
  EXPECT_EQ(screens->user(kAdminId)["contact_email"].asString(), "ada@example.net");
  EXPECT_NE(shown<UserInfoList>(), nullptr);
}

TEST_F(AccountEditorTest, RefusedSaveShowsTheMessageAndTheFormStays) {
  screens->setFailure(23, "user name taken");
  UpdateAccountInfo* screen = open();
  ASSERT_TRUE(tapNode(screen->topBar->rightButton));
  ASSERT_TRUE(waitForRequests(23, 1));
  settle();
  EXPECT_TRUE(messageHas("user name taken")) << messageShown();
  // Compares pointers: the same screen is still there, not a newly opened one.
  EXPECT_EQ(shown<UpdateAccountInfo>(), screen);
}

TEST_F(AccountEditorTest, WrongPasswordKeepsThePasswordPage) {
  UpdateAccountInfo* screen = open();
  passPasswordPage(screen, "not my password");
  EXPECT_TRUE(messageHas("The password is invalid!")) << messageShown();
  EXPECT_EQ(screen->getPage(), UpdateAccountInfo::kPasswordPage);
  EXPECT_EQ(codeDialog(screen), nullptr);
  // Back returns to the form with the values of the last reply.
  closeMessage();
  ASSERT_TRUE(tapNode(screen->topBar->leftButton));
  ASSERT_EQ(screen->getPage(), UpdateAccountInfo::kFormPage);
  // The form fields are looked at only after the page has changed back, since returning fills the
  // form anew.
  ASSERT_NE(screen->form.firstNameField, nullptr);
  EXPECT_EQ(screen->form.firstNameField->getText(), "Ada");
}

// The reset's new code must open the session's auth key the next time the
// editor checks it: the session takes the key the server accepted.
TEST_F(AccountEditorTest, ResetCodeIsKeptAndStillOpensTheSessionKeyAfterReopening) {
  UpdateAccountInfo* screen = open();
  passPasswordPage(screen, "correct horse");
  EXPECT_EQ(screens->requests(125).back()["password"].asString(), "correct horse");
  ASSERT_NE(codeDialog(screen), nullptr);
  EXPECT_NE(dialogText(screen).find("Security Code:Local not saved authorization code"), std::string::npos)
      << dialogText(screen);

  ASSERT_TRUE(tapNode(codeDialog(screen)->okButton));  // "Reset"
  ASSERT_TRUE(waitForRequests(124, 1));
  settle();
  std::string code = storedCode();
  ASSERT_EQ(code.size(), 12u);
  EXPECT_EQ(screen->getPage(), UpdateAccountInfo::kPasswordPage);
  EXPECT_EQ(screens->requests(124).front()["userId"].asInt(), kAdminId);
  // Session and server must hold the same wrapped key. If the session kept its old one, the next
  // check of the new code would fail and the code would be erased.
  EXPECT_EQ(data()->getAuthKey(), screens->user(kAdminId)["auth_key"].asString());
  // Unwrapping the server's record with the stored code gives the media key, so the reset changed
  // the wrapping and not the key inside.
  EXPECT_EQ(screens->unwrapAuthKey(kAdminId, code), kMediaKeyHex);

  // Reopened, the stored code passes the check and is what the dialog shows.
  screen = open();
  EXPECT_EQ(storedCode(), code);
  EXPECT_EQ(screen->getSecurityCodeText(), code);
  passPasswordPage(screen, "correct horse");
  EXPECT_NE(dialogText(screen).find("Security Code:" + code), std::string::npos) << dialogText(screen);
}

TEST_F(AccountEditorTest, StoredCodeThatNoLongerOpensTheKeyIsErased) {
  // The session's key is wrapped with one code while another is stored, so the check on opening
  // fails and erases the stored one.
  data()->setAuthKey(screens->wrapMediaKey("CurrentCode2"));
  data()->setUserAuthKey(kAdminId, "OldCode23456");
  UpdateAccountInfo* screen = open();
  EXPECT_EQ(storedCode(), "");
  EXPECT_EQ(screen->getSecurityCodeText(), "Security code already update");

  // The counterpart with the same wrapped key: a code that does open it is kept and displayed.
  data()->setUserAuthKey(kAdminId, "CurrentCode2");
  screen = open();
  EXPECT_EQ(screen->getSecurityCodeText(), "CurrentCode2");
}

TEST_F(AccountEditorTest, FailedResetKeepsTheOldCodeAndShowsTheMessage) {
  data()->setAuthKey(screens->wrapMediaKey("CurrentCode2"));
  data()->setUserAuthKey(kAdminId, "CurrentCode2");
  screens->setFailure(124, "reset refused");
  UpdateAccountInfo* screen = open();
  passPasswordPage(screen, "correct horse");
  ASSERT_TRUE(tapNode(codeDialog(screen)->okButton));
  ASSERT_TRUE(waitForRequests(124, 1));
  settle();
  EXPECT_TRUE(messageHas("reset refused")) << messageShown();
  EXPECT_EQ(storedCode(), "CurrentCode2");
  // Wrapping with the same code gives the same text again, so equality shows that the session's
  // key was not replaced.
  EXPECT_EQ(data()->getAuthKey(), screens->wrapMediaKey("CurrentCode2"));
  // The message takes the place of the code on the screen only; the stored code checked above is
  // unchanged.
  EXPECT_EQ(screen->getSecurityCodeText(), "reset refused");
}

// Without the 16-byte media key a reset would give the user a key that
// opens nothing: it is refused before anything is sent.
TEST_F(AccountEditorTest, ResetWithoutMediaKeyIsRefused) {
  data()->setDeviceKey("");
  UpdateAccountInfo* screen = open();
  passPasswordPage(screen, "correct horse");
  ASSERT_TRUE(tapNode(codeDialog(screen)->okButton));
  tick();
  EXPECT_TRUE(messageHas("AuthKey Error")) << messageShown();
  // Gives a late request time to arrive, so the empty list means that nothing was sent, not that
  // it was read too early.
  for (int i = 0; i < 10; ++i) tick();
  EXPECT_TRUE(screens->requests(124).empty());
  EXPECT_EQ(storedCode(), "");
}

}  // namespace
