// The forgotten-password screen against the stand-in gateway: the request
// goes out at once, the answers show in the message box, and a link that
// cannot take the request is reported at once.
#include "SignedOutFixture.h"
#include "account/SendEmail.h"
#include "core/base/JsonFields.h"
#include "core/base/JsonText.h"

namespace {

using accounttest::SignedOutTest;

class SendEmailTest : public SignedOutTest {
 protected:
  void submit(const std::string& email) {
    show(SendEmail::createScene());
    ASSERT_EQ(screenName(), "SendEmail");
    if (!email.empty()) {
      ASSERT_TRUE(typeInto(harness->find("SendEmail/email"), email));
    }
    ASSERT_TRUE(harness->tap("SendEmail/submit"));
  }
};

TEST_F(SendEmailTest, MailSentThenTheLoginScreenOnClose) {
  ASSERT_TRUE(waitForHandshake());
  size_t from = peer->receivedCount();
  peer->holdReplies(true);  // the answer waits until the overlay is seen
  submit("ada@example.org");
  EXPECT_TRUE(overlayShown());
  peer->holdReplies(false);
  gatewaypeer::PeerFrame sent;
  ASSERT_TRUE(waitForFrame(28, &sent, from));
  EXPECT_EQ(sent.mode, 0xFF);
  bool wellFormed = false;
  Json::Value body = stringToJson(sent.payload, &wellFormed);
  ASSERT_TRUE(wellFormed) << sent.payload;
  EXPECT_EQ(body["email"].asString(), "ada@example.org");
  ASSERT_TRUE(pumpUntil([&] { return !messageShown().empty(); }));
  EXPECT_FALSE(overlayShown());
  EXPECT_EQ(messageShown(), getLangString(136));
  EXPECT_EQ(screenName(), "SendEmail");  // until the box is closed
  ASSERT_TRUE(closeMessage());
  harness->step();
  EXPECT_EQ(screenName(), "LoginScene");
}

TEST_F(SendEmailTest, RefusalsShowTheServersMessageAndTheScreenStays) {
  ASSERT_TRUE(waitForHandshake());
  struct Row {
    const char* email;
    const char* failure;  // switch on the stand-in, "" for none
    const char* message;
  };
  const Row rows[] = {
      {"nobody@example.org", "", "No account uses this e-mail address"},
      {"", "", "No account uses this e-mail address"},  // an empty box is sent as ""
      {"ada@example.org", "mail service down", "mail service down"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.email);
    signup->failWith(28, r.failure);
    size_t from = peer->receivedCount();
    submit(r.email);
    gatewaypeer::PeerFrame sent;
    ASSERT_TRUE(waitForFrame(28, &sent, from));
    EXPECT_EQ(jsonfields::getText(stringToJson(sent.payload), "email", "?"), r.email);
    ASSERT_TRUE(pumpUntil([&] { return !messageShown().empty(); }));
    EXPECT_EQ(messageShown(), r.message);
    EXPECT_FALSE(overlayShown());
    ASSERT_TRUE(closeMessage());
    harness->step();
    EXPECT_EQ(screenName(), "SendEmail");
  }
}

TEST_F(SendEmailTest, LinkThatCannotSendIsReportedAtOnce) {
  // Not yet identified to the server: the link refuses the frame.
  GatewayLinkPort::install(nullptr);
  size_t from = peer->receivedCount();
  submit("ada@example.org");
  EXPECT_FALSE(overlayShown());
  EXPECT_EQ(messageShown(), getLangString(611));
  EXPECT_FALSE(peer->waitForFrame([](const gatewaypeer::PeerFrame& f) { return f.cmd == 28; }, 0, nullptr, from));
}

}  // namespace
