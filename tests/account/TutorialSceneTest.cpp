// The first-run tutorial as a person uses it: swipes and their edges, skip,
// the closing page, "Done" inside the app, and the tutorial's own sign-up
// against the stand-in gateway.
#include "SignedOutFixture.h"
#include "account/OauthLogin.h"
#include "account/TutorialScene.h"
#include "core/base/ByteStrings.h"
#include "core/base/JsonFields.h"
#include "core/base/JsonText.h"
#include "ui/base/LayoutValues.h"
#include "ui/frame/GlobalMethod.h"
#include "ui/lists/UIEditInfoCellLayout.h"
#include "ui/widgets/BottomPaging.h"

namespace {

using accounttest::SignedOutTest;
using cocos2d::Vec2;

// The address and password pass the form's own rules: the password has 8 characters with letters
// and a digit, while "short1" with 6 is refused further down.
constexpr const char* kTourEmail = "tour@example.org";
constexpr const char* kTourPassword = "lantern9";

// The helpers look nodes up by name at the time of each call, so a test can go from the form to
// the confirmation and back without holding pointers to fields that are gone. Answers come from
// the peer over the link, so a test that submits something has to pump until the message or screen
// it expects appears.
class TutorialTest : public SignedOutTest {
 protected:
  // With fromApp false the button reads string 14, later string 2, and leads to the closing page;
  // with true it reads string 16 and leads home.
  TutorialScene* open(bool fromApp) {
    TutorialScene* tutorial = TutorialScene::create(designSize, fromApp);
    harness->runNode(tutorial);
    harness->step();
    return tutorial;
  }
  // A negative dx turns to the next page, a positive one back: swipe(-120) drags from (320, 400)
  // to (200, 410). The 10 units upward are there even for dx = 0, so a purely vertical move must
  // not turn a page. The pause afterwards gives the strip time to come to rest before its position
  // is read.
  void swipe(float dx) {
    harness->drag(Vec2(320, 400), Vec2(320 + dx, 410), 2);
    harness->advance(0.3f);
  }
  static std::string skipText(TutorialScene* t) { return t->getSkipButton()->getTitleText(); }
  // The white, opaque dot (1-based); 0 when none or several.
  static int markedDot(TutorialScene* t) {
    // A second opaque dot returns 0 at once, so a result of 3 means that dots[2] and no other has
    // opacity 255.
    int marked = 0;
    const auto& dots = t->getPaging()->dots;
    for (size_t i = 0; i < dots.size(); ++i) {
      if (dots[i]->getOpacity() != 255) continue;
      if (marked) return 0;
      marked = static_cast<int>(i) + 1;
    }
    return marked;
  }
  // A caption can be the button's own title or a text node directly inside the button, so both are
  // compared; anything nested deeper is not found. The closing page must be on screen, because the
  // lookup result is used at once. Returns nullptr when no button has the caption.
  cocos2d::ui::Button* closingButton(const std::string& caption) {
    for (cocos2d::Node* child : harness->find("TutorialScene/closing")->getChildren()) {
      auto* button = dynamic_cast<cocos2d::ui::Button*>(child);
      if (button && button->getTitleText() == caption) return button;
      for (cocos2d::Node* inner : child->getChildren()) {
        auto* text = dynamic_cast<cocos2d::ui::Text*>(inner);
        if (button && text && text->getString() == caption) return button;
      }
    }
    return nullptr;
  }
  // Returns nullptr both for a missing node and for one of another type. The tests use that to
  // tell the pages apart: "email" belongs to the form, "emailCheck" to the confirmation.
  UIEditInfoCellLayout* field(const std::string& name) {
    return dynamic_cast<UIEditInfoCellLayout*>(harness->findAnywhere(name));
  }
  // Goes the user's way: skip on page 1, then the closing page's button with string 31. A failed
  // ASSERT leaves only this helper, not the calling test.
  void openSignUpForm() {
    TutorialScene* t = open(false);
    ASSERT_TRUE(harness->tap(t->getSkipButton()));
    ASSERT_TRUE(harness->tap(closingButton(getLangString(31))));
    harness->step();
    ASSERT_NE(field("email"), nullptr);
  }
  // Ends right after "next", so the caller has to check the outcome: a refused form shows a
  // message, an accepted one brings up the "emailCheck" field.
  void fillForm(const std::string& email, const std::string& password) {
    field("email")->setText("");  // the form comes back filled with the stored address
    ASSERT_TRUE(typeInto(field("email")->editBox, email));
    ASSERT_TRUE(typeInto(field("password")->editBox, password));
    ASSERT_TRUE(harness->tap(harness->findAnywhere("next")));
    harness->step();
  }
  // Only submits the repeated address; it does not wait for an answer. A mismatch shows its
  // message at once, an accepted address needs pumping.
  void confirm(const std::string& email) {
    ASSERT_TRUE(typeInto(field("emailCheck")->editBox, email));
    ASSERT_TRUE(harness->tap(harness->findAnywhere("submit")));
    harness->step();
  }
};

TEST_F(TutorialTest, StartsOnPageOneAlthoughTheBuildersRanToPageFive) {
  TutorialScene* t = open(false);
  EXPECT_EQ(t->getCurrentPage(), 1);
  EXPECT_EQ(markedDot(t), 1);
  EXPECT_EQ(skipText(t), getLangString(14));
  // All five pages have content from the start, so a swipe only has to move the strip.
  for (int n = 1; n <= 5; ++n) {
    EXPECT_FALSE(harness->find("TutorialScene/strip/page" + std::to_string(n))->getChildren().empty()) << n;
  }
}

TEST_F(TutorialTest, SwipesTurnPagesWithinOneToFive) {
  TutorialScene* t = open(false);
  swipe(80);  // to the right on page 1
  EXPECT_EQ(t->getCurrentPage(), 1);
  swipe(0);  // a touch that ends where it began
  EXPECT_EQ(t->getCurrentPage(), 1);
  swipe(-1);  // one unit is enough
  EXPECT_EQ(t->getCurrentPage(), 2);
  EXPECT_EQ(markedDot(t), 2);
  // Three swipes lead from page 2 to page 5.
  for (int page = 3; page <= 5; ++page) swipe(-120);
  EXPECT_EQ(t->getCurrentPage(), 5);
  EXPECT_EQ(skipText(t), getLangString(2));  // "Next" on the last page
  // The strip stands at -(page - 1) widths, so page 5 is at -4 * 640 = -2560 if the design width
  // is 640.
  EXPECT_FLOAT_EQ(harness->find("TutorialScene/strip")->getPositionX(), -4 * designSize.width);
  swipe(-120);  // to the left on page 5
  EXPECT_EQ(t->getCurrentPage(), 5);
  // Leaving the last page must also bring back the skip caption, not just the page number.
  swipe(200);
  EXPECT_EQ(t->getCurrentPage(), 4);
  EXPECT_EQ(skipText(t), getLangString(14));
}

TEST_F(TutorialTest, SkipOnPageTwoShowsTheClosingPageWhichDoesNotSwipe) {
  TutorialScene* t = open(false);
  swipe(-100);
  ASSERT_EQ(t->getCurrentPage(), 2);
  ASSERT_TRUE(harness->tap(t->getSkipButton()));
  EXPECT_TRUE(t->isSwipeLocked());
  // Strip and dots are removed, not hidden, so any code that runs after skip must not expect them.
  EXPECT_EQ(harness->find("TutorialScene/strip"), nullptr);
  EXPECT_EQ(harness->find("TutorialScene/paging"), nullptr);
  ASSERT_NE(harness->find("TutorialScene/closing"), nullptr);
  // Both directions are tried, since either could bring back a page if the lock did not hold.
  swipe(100);
  swipe(-100);
  ASSERT_NE(harness->find("TutorialScene/closing"), nullptr);
  // String 120 leads to the login screen, string 31 on the same page to the sign-up form.
  ASSERT_TRUE(harness->tap(closingButton(getLangString(120))));
  harness->step();
  EXPECT_EQ(screenName(), "LoginScene");
}

TEST_F(TutorialTest, OpenedFromTheAppSaysDoneOnEveryPageAndReturnsHome) {
  // The factory is set before goToMainScene so that a recognisable home exists to return to; its
  // name is what the end of the test looks for.
  GlobalMethod::setHomeFactory([](const cocos2d::Size& size) {
    auto* home = cocos2d::ui::Layout::create();
    home->setName("HomeMarker");
    home->setContentSize(size);
    return home;
  });
  GlobalMethod::getInstance()->goToMainScene();
  harness->step();
  TutorialScene* t = TutorialScene::create(designSize, true);
  GlobalMethod::getInstance()->setMainContent(t, "TutorialScene", "Tutorial", false);
  harness->advance(0.5f);
  ASSERT_TRUE(t->isRunning());
  // The fifth round starts on page 5, where its swipe has no effect, so the button is then tapped
  // on the last page.
  for (int page = 1; page <= 5; ++page) {
    EXPECT_EQ(t->getCurrentPage(), page);
    EXPECT_EQ(skipText(t), getLangString(16)) << page;
    swipe(-100);
  }
  ASSERT_TRUE(harness->tap(t->getSkipButton()));
  harness->advance(0.5f);
  EXPECT_NE(harness->findAnywhere("HomeMarker"), nullptr);
  EXPECT_EQ(harness->findAnywhere("closing"), nullptr);
  // The factory and the current layout belong to shared objects that outlive this test, so both
  // are cleared for the next one.
  GlobalMethod::setHomeFactory(nullptr);
  GlobalMethod::getInstance()->setCurrentLayout(nullptr);
}

TEST_F(TutorialTest, SignUpSignsInAsViewerAndLeavesTheTutorialFlag) {
  cocos2d::UserDefault::getInstance()->setBoolForKey("isShowTutorial", true);
  loginMode = 2;  // the tutorial asks for the viewer whatever was chosen
  pushToken = "push-token-1";
  ASSERT_TRUE(waitForHandshake());
  // Taken after the handshake, so the searches below pass over its frames and see only what the
  // sign-up causes.
  size_t from = peer->receivedCount();
  openSignUpForm();
  fillForm(kTourEmail, kTourPassword);
  ASSERT_NE(field("emailCheck"), nullptr);
  peer->holdReplies(true);  // the answer waits until the overlay is seen
  confirm(kTourEmail);
  EXPECT_TRUE(overlayShown());
  peer->holdReplies(false);
  ASSERT_TRUE(pumpUntil([&] { return !messageShown().empty(); }));
  EXPECT_EQ(messageShown(), getLangString(144));
  ASSERT_TRUE(closeMessage());

  gatewaypeer::PeerFrame login;
  ASSERT_TRUE(waitForFrame(17, &login, from));
  Json::Value body = stringToJson(login.payload);
  EXPECT_EQ(body["mode"].asInt(), 1);
  EXPECT_EQ(body["email"].asString(), kTourEmail);
  // The token in the login frame is the session's AES key in hex: decoding it must give the very
  // bytes the client keeps.
  EXPECT_EQ(AccountData::getInstance()->getAESKey(), hexStringToBytes(body["token"].asString()));
  ASSERT_TRUE(pumpUntil([] { return AccountData::getInstance()->getMode() == 1; }));
  // The push token goes through the queue once the session is up.
  gatewaypeer::PeerFrame push;
  ASSERT_TRUE(waitForFrame(69, &push, from));
  EXPECT_EQ(push.mode, 0xFE);
  EXPECT_EQ(jsonfields::getText(stringToJson(push.payload), "pushToken"), "push-token-1");
  // The flag was set to true at the start, so true here means that signing up did not touch it.
  EXPECT_TRUE(cocos2d::UserDefault::getInstance()->getBoolForKey("isShowTutorial", false));
  EXPECT_FALSE(overlayShown());
}

TEST_F(TutorialTest, SignUpFormChecksAndTheWayBack) {
  ASSERT_TRUE(waitForHandshake());
  openSignUpForm();
  fillForm(kTourEmail, "short1");
  EXPECT_EQ(messageShown(), getLangString(140));
  ASSERT_TRUE(closeMessage());
  // Set directly instead of through fillForm, because the field may still hold the refused
  // "short1" and this replaces the whole text.
  field("password")->setText(kTourPassword);
  ASSERT_TRUE(harness->tap(harness->findAnywhere("next")));
  harness->step();
  ASSERT_NE(field("emailCheck"), nullptr);
  // Differs from the first address only in upper and lower case, and that is enough for a refusal:
  // the comparison is exact.
  confirm("TOUR@example.org");
  EXPECT_EQ(messageShown(), getLangString(143));
  ASSERT_TRUE(closeMessage());

  // Back from the confirmation: the form with the address, not the password.
  ASSERT_TRUE(harness->tap(harness->findAnywhere("back")));
  harness->step();
  ASSERT_NE(field("email"), nullptr);
  EXPECT_EQ(field("email")->getText(), kTourEmail);
  EXPECT_EQ(field("password")->getText(), "");
  ASSERT_TRUE(harness->tap(harness->findAnywhere("back")));
  harness->step();
  EXPECT_EQ(screenName(), "LoginScene");
}

TEST_F(TutorialTest, RefusedSignUpEmptiesThePasswordAndRefusedLoginLeaves) {
  ASSERT_TRUE(waitForHandshake());
  signup->failWith(15, "This e-mail is already registered");
  openSignUpForm();
  fillForm(kTourEmail, kTourPassword);
  confirm(kTourEmail);
  ASSERT_TRUE(pumpUntil([&] { return !messageShown().empty(); }));
  EXPECT_EQ(messageShown(), "This e-mail is already registered");
  ASSERT_TRUE(closeMessage());
  auto* t = harness->findAs<TutorialScene>("TutorialScene");
  ASSERT_NE(t, nullptr);
  // The password is dropped after a refused sign-up but the address stays, so the user types only
  // the password again.
  EXPECT_FALSE(t->hasStoredPassword());
  EXPECT_EQ(field("email")->getText(), kTourEmail);

  signup->failWith(15, "");
  // Request 17 is the login that follows the sign-up. When it is refused, there is no form to
  // return to: closing the message leads to the login screen.
  signup->failWith(17, "no");
  fillForm(kTourEmail, kTourPassword);
  confirm(kTourEmail);
  ASSERT_TRUE(pumpUntil([&] { return !messageShown().empty(); }));
  ASSERT_TRUE(closeMessage());
  ASSERT_TRUE(pumpUntil([&] { return screenName() == "LoginScene"; }));
  // The refusal is shown once; arriving on the login screen must not bring up a second message.
  EXPECT_EQ(messageShown(), "");
}

TEST_F(TutorialTest, FacebookButtonOpensTheSocialSignIn) {
  openSignUpForm();
  ASSERT_TRUE(harness->tap(harness->findAnywhere("facebook")));
  harness->step();
  ASSERT_EQ(screenName(), "OauthLogin");
  auto* oauth = harness->findAs<OauthLogin>("OauthLogin");
  // The page address has to carry the nonce of this very scene as its state.
  EXPECT_NE(oauth->getPage().find("/auth/facebook?state=" + oauth->getStateNonce()), std::string::npos);
}

}  // namespace
