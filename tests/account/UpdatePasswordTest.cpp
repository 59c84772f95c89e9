// The password change in its three cases, its rules and where it returns.
#include "AccountScreenFixture.h"
#include "account/AccountNavigation.h"
#include "account/UpdateAccountInfo.h"
#include "account/UpdateContactInfo.h"
#include "account/UpdatePassword.h"
#include "ui/widgets/TopBar.h"


namespace {

class PasswordTest : public accounttest::AccountScreenTest {
 protected:
  // A target of -1 means the signed-in user, and the screen resolves it to his real id. No request
  // is awaited, as the form can be used right after the tick.
  UpdatePassword* open(int target) {
    AccountNavigation::showPasswordChange(target);
    tick();
    return shown<UpdatePassword>();
  }
  void setMe(const char* role, bool hasPassword) {
    UserInfo me = data()->getUserInfo();
    me.role = role;
    me.has_password = hasPassword;
    data()->setUserInfo(me);
  }
  bool submit(UpdatePassword* screen) { return tapNode(screen->submitButton); }
};

TEST(PasswordRules, FirstBrokenRuleWins) {
  struct Case {
    const char* oldPassword;
    const char* newPassword;
    const char* confirm;
    int text;
  };
  // "abcdefg" has 7 characters but no digit, "abc123" has only 6, and "abc 1234" contains a space:
  // all give 581. A confirmation that differs, even only in case as "ABC1234" does, gives 583; a
  // new password equal to the old one gives 584; 0 means that all rules hold.
  const Case cases[] = {
      {"", "abcdefg", "abcdefg", 581},      {"", "abc123", "abc123", 581},
      {"", "abc 1234", "abc 1234", 581},    {"", "abc1234", "abc1235", 583},
      {"abc1234", "abc1234", "abc1234", 584}, {"old1234", "abc1234", "ABC1234", 583},
      {"", "abc1234", "abc1234", 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(UpdatePassword::checkRules(c.oldPassword, c.newPassword, c.confirm), c.text)
        << c.oldPassword << " / " << c.newPassword << " / " << c.confirm;
}

TEST_F(PasswordTest, OwnChangeChecksTheOldPasswordFirst) {
  setMe("admin", true);
  UpdatePassword* screen = open(-1);
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(screen->getTargetUserId(), kAdminId);
  ASSERT_NE(screen->oldPasswordField, nullptr);
  ASSERT_TRUE(type(screen->oldPasswordField, "wrong one"));
  ASSERT_TRUE(type(screen->newPasswordField, "newpass1"));
  ASSERT_TRUE(type(screen->confirmField, "newpass1"));
  ASSERT_TRUE(submit(screen));
  ASSERT_TRUE(waitForRequests(125, 1));
  settle();
  EXPECT_TRUE(messageHas("The old password is invalid!")) << messageShown();
  // A failed check must stop the change itself from being sent.
  EXPECT_TRUE(screens->requests(25).empty());
  closeMessage();

  // Only the old password is replaced; the two new entries are still in the form, so the second
  // submit uses them unchanged.
  screen->oldPasswordField->setText("correct horse");
  ASSERT_TRUE(submit(screen));
  ASSERT_TRUE(waitForRequests(25, 1));
  settle();
  Json::Value sent = screens->requests(25).front();
  EXPECT_EQ(sent["oldPassword"].asString(), "correct horse");
  EXPECT_EQ(sent["newPassword"].asString(), "newpass1");
  // The own change names no user; the id is sent only when an admin changes somebody else's
  // password.
  EXPECT_FALSE(sent.isMember("userId"));
  EXPECT_EQ(screens->user(kAdminId)["password"].asString(), "newpass1");
  EXPECT_EQ(shownViewName(), "UpdateAccountInfo");
}

TEST_F(PasswordTest, SameAsOldIsRefusedAfterTheCheck) {
  setMe("admin", true);
  UpdatePassword* screen = open(-1);
  ASSERT_TRUE(type(screen->oldPasswordField, "Moss2026"));
  ASSERT_TRUE(type(screen->newPasswordField, "Moss2026"));
  ASSERT_TRUE(type(screen->confirmField, "Moss2026"));
  // The server must accept "Moss2026" as the current password. Otherwise request 125 would fail
  // and the screen would report an invalid old password before reaching the comparison of old and
  // new.
  Json::Value me = screens->user(kAdminId);
  me["password"] = "Moss2026";
  screens->putUser(me);
  ASSERT_TRUE(submit(screen));
  ASSERT_TRUE(waitForRequests(125, 1));
  settle();
  EXPECT_TRUE(messageHas("cann't be same as old password")) << messageShown();
  EXPECT_TRUE(screens->requests(25).empty());
}

TEST_F(PasswordTest, FirstPasswordIsSentAtOnceAndSetsTheFlag) {
  setMe("user", false);
  // Session flag and server record are both set to "no password yet", so that the two sides agree.
  Json::Value me = screens->user(kAdminId);
  me["password"] = "";
  screens->putUser(me);
  UpdatePassword* screen = open(-1);
  EXPECT_EQ(screen->oldPasswordField, nullptr);
  ASSERT_TRUE(type(screen->newPasswordField, "first123"));
  ASSERT_TRUE(type(screen->confirmField, "first123"));
  ASSERT_TRUE(submit(screen));
  ASSERT_TRUE(waitForRequests(25, 1));
  settle();
  EXPECT_TRUE(screens->requests(125).empty());
  Json::Value sent = screens->requests(25).front();
  // Compared as a JSON value because asString() also gives an empty text for a missing member;
  // this way the field has to be present.
  EXPECT_EQ(sent["oldPassword"], Json::Value(""));
  EXPECT_TRUE(data()->getUserInfo().has_password);
  // A non-admin returns to his own contact editor.
  ASSERT_NE(shown<UpdateContactInfo>(), nullptr);
  EXPECT_EQ(shown<UpdateContactInfo>()->getUserId(), kAdminId);
}

TEST_F(PasswordTest, AdminSetsAnotherUsersPassword) {
  // The admin's own flag starts as false, so a screen that wrongly marked him after changing user
  // 8 would be noticed at the end.
  setMe("admin", false);
  UpdatePassword* screen = open(8);
  // The old password is not asked for, since the target is another user.
  EXPECT_EQ(screen->oldPasswordField, nullptr);
  ASSERT_TRUE(type(screen->newPasswordField, "bens1234"));
  ASSERT_TRUE(type(screen->confirmField, "bens1234"));
  ASSERT_TRUE(submit(screen));
  ASSERT_TRUE(waitForRequests(25, 1));
  settle();
  Json::Value sent = screens->requests(25).front();
  EXPECT_EQ(sent["userId"].asInt(), 8);
  EXPECT_FALSE(sent.isMember("oldPassword"));
  EXPECT_EQ(screens->user(8)["password"].asString(), "bens1234");
  EXPECT_FALSE(data()->getUserInfo().has_password);  // his own flag is untouched
  ASSERT_NE(shown<UpdateContactInfo>(), nullptr);
  EXPECT_EQ(shown<UpdateContactInfo>()->getUserId(), 8);
}

TEST_F(PasswordTest, RefusalShowsTheMessageAndKeepsTheTexts) {
  setMe("admin", false);
  screens->setFailure(25, "password too common");
  UpdatePassword* screen = open(8);
  ASSERT_TRUE(type(screen->newPasswordField, "bens1234"));
  ASSERT_TRUE(type(screen->confirmField, "bens1234"));
  ASSERT_TRUE(submit(screen));
  ASSERT_TRUE(waitForRequests(25, 1));
  settle();
  EXPECT_TRUE(messageHas("password too common")) << messageShown();
  // The same screen object stays open, so the admin can correct the entry without typing it all
  // again.
  EXPECT_EQ(shown<UpdatePassword>(), screen);
  EXPECT_EQ(screen->newPasswordField->getText(), "bens1234");
}

}  // namespace
