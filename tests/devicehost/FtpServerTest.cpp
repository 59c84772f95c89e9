// The FTP server on a real loopback port: curl and Python's ftplib upload
// with the account's password, a raw client checks the login gate, the
// line handling and the data-port check, and a crowd of clients (and one
// that never reads) leaves the server answering. Who holds the slots:
// FtpSlotsTest.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "devicehost/ftp/FtpCommandTable.h"
#include "devicehost/ftp/FtpLineSplitter.h"
#include "devicehost/ftp/FtpServer.h"
#include "devicehost/net/SocketDelegate.h"
#include "support/LoopbackConnect.h"
#include "support/Eventually.h"
#include "support/FtpControlClient.h"
#include "support/FtplibCamera.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

using testsupport::eventually;

namespace {

// Runs a live server against real clients and compares its replies byte for byte. The fixture
// records uploads through three callbacks: the store callback opens a record under the control
// connection's number, the data callback appends to it, and the closed callback copies name and
// bytes into finished_. A mutex guards these records because the tests read them while the server
// runs, mostly by waiting on finishedCount() before asking for an entry. Tests that need a
// different password callback start a server of their own, and the parser, line splitter and reply
// helpers are tested with no socket at all.
constexpr const char* kCameraPassword = "Cam-Pass-7731";

// Takes the source address first, the other way round from connectLoopback. The result is a plain
// descriptor that the calling test must close, or a negative number when the connection failed.
int connectFrom(const char* source, int port) { return testsupport::connectLoopback(port, source); }

using testsupport::FtpControlClient;

// The tests treat zero or less as a reply that named no port.
int pasvPort(const std::string& reply) { return FtpControlClient::pasvPort(reply); }

// The server with an owner that keeps each upload in memory.
class FtpServerTest : public ::testing::Test {
 protected:
  // The callbacks are set before start(), so they are in place before the first client can
  // connect. Port 0 lets the kernel choose a free port, which is read back into port_ once the
  // server listens.
  void SetUp() override {
    server_.setStoreCallback([this](int control, const std::string& name) {
      std::lock_guard<std::mutex> lock(mutex_);
      names_[control] = name;
      // A control connection can store more than once, and its number can come back for a later
      // connection, so the bytes of the upload before are dropped here. Without this the second
      // clip would arrive with the first one in front of it.
      bytes_[control].clear();
      return FtpStoreResult::kKept;
    });
    server_.setDataCallback([this](int control, const uint8_t* bytes, size_t length) {
      std::lock_guard<std::mutex> lock(mutex_);
      bytes_[control].append(reinterpret_cast<const char*>(bytes), length);
      return FtpStoreResult::kKept;
    });
    // Copies the record rather than moving it, and leaves the map entries for the next STOR to
    // overwrite. The concurrent upload test compares finished_ with what was sent as soon as its
    // cameras have their 226, without waiting, so it relies on this having run before that reply
    // goes out.
    server_.setDataClosedCallback([this](int control) {
      std::lock_guard<std::mutex> lock(mutex_);
      finished_.push_back({names_[control], bytes_[control]});
      return FtpStoreResult::kKept;
    });
    ASSERT_EQ(server_.start("127.0.0.1", 0), 0);
    port_ = server_.port();
  }
  // The server has to stop here and not in its destructor: server_ is declared before the mutex
  // and the maps, so it is destroyed after them, and a late callback would touch members that are
  // already gone.
  void TearDown() override { server_.stop(); }

  size_t finishedCount() {
    std::lock_guard<std::mutex> lock(mutex_);
    return finished_.size();
  }
  // Returns a copy made under the lock. at() throws when the entry does not exist yet, so wait for
  // finishedCount() to pass i first.
  std::pair<std::string, std::string> finished(size_t i) {
    std::lock_guard<std::mutex> lock(mutex_);
    return finished_.at(i);
  }
  // ASSERT_* needs a function returning void, and a failure here leaves only this helper: the
  // calling test is marked failed but runs on.
  void login(FtpControlClient& client) {
    ASSERT_EQ(client.line(), FtpServer::kBanner);
    ASSERT_EQ(client.ask("USER cam\r\n"), "331 Password required\r\n");
    ASSERT_EQ(client.ask(std::string("PASS ") + kCameraPassword + "\r\n"), "230 User logged in\r\n");
  }

  FtpServer server_{[] { return std::string(kCameraPassword); }};
  int port_ = 0;
  std::mutex mutex_;
  std::map<int, std::string> names_;
  std::map<int, std::string> bytes_;
  std::vector<std::pair<std::string, std::string>> finished_;
};

void writeFile(const std::string& path, const std::string& bytes) {
  // The temporary stream is destroyed at the end of the statement, which flushes and closes the
  // file, so a curl or Python process started next reads all of it.
  std::ofstream(path, std::ios::binary) << bytes;
}

// A camera that uploads a clip with Python's ftplib under the given name;
// true when it logged in, stored and quit.
bool uploadWithFtplib(int port, const std::string& clipPath, const std::string& name = "alarm.mp4") {
  testsupport::FtplibUpload upload;
  upload.port = port;
  upload.password = kCameraPassword;
  upload.file = clipPath;
  upload.name = name;
  return testsupport::uploadWithFtplib(upload);
}

TEST_F(FtpServerTest, CurlAndFtplibUploadsArriveWholeWithTheRightPassword) {
  testsupport::TempDir dir;
  // 3 * 1024 * 1024 + 17 is 3145745 bytes: many reads' worth, and an odd length, so the last read
  // comes up short of any power-of-two buffer. A lost tail or a repeated block shows in the
  // comparison.
  std::string clip = testsupport::patternedBytes(3 * 1024 * 1024 + 17);
  writeFile(dir.file("clip.mp4"), clip);
  // The URL ends in a slash, so curl names the upload after the local file, which is why clip.mp4
  // is expected below. The timeout command turns a hanging transfer into a non-zero exit status.
  std::string curl = "timeout 60 curl -s -S --disable-epsv -T " + dir.file("clip.mp4") + " ftp://127.0.0.1:" +
                     std::to_string(port_) + "/ --user cam:" + kCameraPassword;
  EXPECT_EQ(std::system(curl.c_str()), 0);
  ASSERT_TRUE(eventually([&] { return finishedCount() == 1; }));
  EXPECT_EQ(finished(0).first, "clip.mp4");
  EXPECT_TRUE(finished(0).second == clip);

  // ftplib tries EPSV never; curl without --disable-epsv falls back after 502.
  EXPECT_TRUE(uploadWithFtplib(port_, dir.file("clip.mp4"), "alarm.jpg"));
  ASSERT_TRUE(eventually([&] { return finishedCount() == 2; }));
  EXPECT_EQ(finished(1).first, "alarm.jpg");
  EXPECT_TRUE(finished(1).second == clip);

  std::string curlEpsv = "timeout 60 curl -s -S -T " + dir.file("clip.mp4") + " ftp://127.0.0.1:" +
                         std::to_string(port_) + "/again.mp4 --user cam:" + kCameraPassword;
  EXPECT_EQ(std::system(curlEpsv.c_str()), 0);
  ASSERT_TRUE(eventually([&] { return finishedCount() == 3; }));
  EXPECT_TRUE(finished(2).second == clip);
}

TEST_F(FtpServerTest, WrongPasswordIsRefusedByBothClientsAndNothingIsStored) {
  testsupport::TempDir dir;
  writeFile(dir.file("clip.mp4"), "data");
  std::string curl = "timeout 60 curl -s --disable-epsv -T " + dir.file("clip.mp4") + " ftp://127.0.0.1:" +
                     std::to_string(port_) + "/ --user cam:wrong";
  EXPECT_NE(std::system(curl.c_str()), 0);
  std::string script = dir.file("login.py");
  // The script exits 0 only when the login is refused with a 530; it exits 2 for another permanent
  // error and 1 when the wrong password is let in. An exception it does not catch also ends Python
  // with a non-zero status.
  writeFile(script,
            "import ftplib, sys\n"
            "f = ftplib.FTP()\n"
            "f.connect('127.0.0.1', int(sys.argv[1]), timeout=30)\n"
            "try:\n"
            "    f.login('cam', 'wrong')\n"
            "except ftplib.error_perm as e:\n"
            "    sys.exit(0 if str(e).startswith('530') else 2)\n"
            "sys.exit(1)\n");
  EXPECT_EQ(std::system(("timeout 60 " + testsupport::python3() + " " + script + " " + std::to_string(port_)).c_str()), 0);

  FtpControlClient client(port_);
  ASSERT_EQ(client.line(), FtpServer::kBanner);
  EXPECT_EQ(client.ask("USER cam\r\n"), "331 Password required\r\n");
  EXPECT_EQ(client.ask("PASS wrong\r\n"), "530 Not logged in\r\n");
  EXPECT_EQ(client.ask("PASV\r\n"), "530 Not logged in\r\n");
  EXPECT_EQ(client.ask("STOR x\r\n"), "530 Not logged in\r\n");
  // The connection stays open after a refused password.
  EXPECT_EQ(client.ask("SYST\r\n"), "215 UNIX \r\n");
  EXPECT_EQ(finishedCount(), 0u);
}

TEST_F(FtpServerTest, OnlyUserPassQuitAndSystAreAnsweredBeforeLogin) {
  FtpControlClient client(port_);
  ASSERT_EQ(client.line(), FtpServer::kBanner);
  // Walks the command table itself, so a command added there is checked here without a change.
  // USER and PASS are left out because they are the login, and QUIT because it would end the one
  // connection that the whole loop shares.
  for (int code = 0; code < FtpCommandTable::kCount; ++code) {
    std::string word = FtpCommandTable::entry(code).name;
    if (code == FtpCommandTable::kUser || code == FtpCommandTable::kPass || code == FtpCommandTable::kQuit) continue;
    std::string expected = code == FtpCommandTable::kSyst ? "215 UNIX \r\n" : "530 Not logged in\r\n";
    EXPECT_EQ(client.ask(word + " arg\r\n"), expected) << word;
  }
  // A word that is not in the table also gets 530 before login; the 502 for unknown commands is
  // seen only after it.
  EXPECT_EQ(client.ask("XYZZY\r\n"), "530 Not logged in\r\n");
}

TEST_F(FtpServerTest, AnEmptyAccountPasswordLetsNobodyIn) {
  // This server has its own password callback and port; the fixture's server runs beside it and
  // takes no part.
  FtpServer open([] { return std::string(); });
  ASSERT_EQ(open.start("127.0.0.1", 0), 0);
  FtpControlClient client(open.port());
  ASSERT_EQ(client.line(), FtpServer::kBanner);
  EXPECT_EQ(client.ask("USER cam\r\n"), "331 Password required\r\n");
  EXPECT_EQ(client.ask("PASS \r\n"), "530 Not logged in\r\n");
  EXPECT_EQ(client.ask("PWD\r\n"), "530 Not logged in\r\n");
  open.stop();
}

TEST_F(FtpServerTest, RepliesOfTheCommandTableAfterLogin) {
  FtpControlClient client(port_);
  login(client);
  // The cases run in order on one connection: the first sends USER again, so the second has to log
  // in again before the rest. The password is written out in that second case and must be changed
  // together with kCameraPassword. Lower-case words are among them to show that case does not
  // matter.
  struct Case {
    const char* sent;
    const char* reply;
  } cases[] = {
      {"user other\r\n", "331 Password required\r\n"},
      {"PASS Cam-Pass-7731\r\n", "230 User logged in\r\n"},
      {"PWD\r\n", "257 \"/\" is the current directory\r\n"},
      {"SYST\r\n", "215 UNIX \r\n"},
      {"MKD alarms\r\n", "257 / mkd dir\r\n"},
      {"cwd alarms\r\n", "250 CWD command sucessful\r\n"},
      {"TYPE I\r\n", "200 Type set to I\r\n"},
      {"LIST\r\n", "502 Command not implemented\r\n"},
      {"NOOP\r\n", "502 Command not implemented\r\n"},
      {"EPSV\r\n", "502 Command not implemented\r\n"},
      {"RETR ../../etc/passwd\r\n", "502 Command not implemented\r\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(client.ask(c.sent), c.reply) << c.sent;
  EXPECT_EQ(client.ask("QUIT\r\n"), "221 Goodbye\r\n");
  // QUIT must close the connection as well as answer it.
  EXPECT_TRUE(client.closedByServer());
}

TEST_F(FtpServerTest, SplitAndJoinedCommandsAreEachAnswered) {
  FtpControlClient client(port_);
  ASSERT_EQ(client.line(), FtpServer::kBanner);
  // The cuts fall inside a word, between CR and LF, and between a command and its argument; the
  // last piece then finishes one command and carries two more. TCP may join these sends on the
  // way, so FtpLineSplitterTest feeds fixed pieces directly. The replies must come in the order of
  // the commands.
  ASSERT_TRUE(client.send("US"));
  ASSERT_TRUE(client.send("ER cam\r"));
  ASSERT_TRUE(client.send("\nPASS "));
  ASSERT_TRUE(client.send(std::string(kCameraPassword) + "\r\nPWD\r\nSYST\r\n"));
  EXPECT_EQ(client.line(), "331 Password required\r\n");
  EXPECT_EQ(client.line(), "230 User logged in\r\n");
  EXPECT_EQ(client.line(), "257 \"/\" is the current directory\r\n");
  EXPECT_EQ(client.line(), "215 UNIX \r\n");
}

TEST_F(FtpServerTest, PasswordNeverReachesTheLog) {
  // Capturing starts before the login, so whatever is logged about the accepted password is
  // searched too, not just the refused guess.
  testsupport::LogCapture log;
  FtpControlClient client(port_);
  login(client);
  EXPECT_EQ(client.ask("PASS Wrong-Guess-99\r\n"), "530 Not logged in\r\n");
  EXPECT_EQ(client.ask("USER after\r\n"), "331 Password required\r\n");
  // The log line for this later USER serves as a marker: commands on one connection are taken in
  // order, so once it shows, the handling of both passwords lies behind it. Searching sooner could
  // find nothing merely because nothing had been written yet.
  ASSERT_TRUE(eventually([&] { return !log.matching({"user : after"}).empty(); }));
  EXPECT_TRUE(log.matching({kCameraPassword}).empty());
  EXPECT_TRUE(log.matching({"Wrong-Guess-99"}).empty());
}

TEST_F(FtpServerTest, DataConnectionFromAnotherAddressIsRefused) {
  FtpControlClient client(port_, "127.0.0.1");
  login(client);
  std::string reply = client.ask("PASV\r\n");
  int dataPort = pasvPort(reply);
  ASSERT_GT(dataPort, 1023) << reply;
  int stranger = connectFrom("127.0.0.2", dataPort);
  ASSERT_GE(stranger, 0);
  char byte;
  // A return of 0 is the server's orderly close; -1 would be an error, and 1 would mean that the
  // stranger was sent something.
  EXPECT_EQ(recv(stranger, &byte, 1, 0), 0);
  close(stranger);
  // The camera itself still gets through on the same passive port.
  int own = connectFrom("127.0.0.1", dataPort);
  ASSERT_GE(own, 0);
  EXPECT_EQ(client.ask("STOR a.jpg\r\n"), "125 Data connection already open; transfer starting.\r\n");
  ASSERT_EQ(send(own, "picture", 7, 0), 7);
  // Closing the data connection is what marks the end of the file; the 226 is expected only after
  // it.
  close(own);
  EXPECT_EQ(client.line(), "226 Closing data connection\r\n");
  ASSERT_TRUE(eventually([&] { return finishedCount() == 1; }));
  EXPECT_EQ(finished(0).second, "picture");
}

TEST_F(FtpServerTest, SecondPasvReplacesTheFirstListener) {
  FtpControlClient client(port_);
  login(client);
  int first = pasvPort(client.ask("PASV\r\n"));
  int second = pasvPort(client.ask("PASV\r\n"));
  ASSERT_GT(first, 0);
  ASSERT_GT(second, 0);
  // The first port must refuse connections by the time the second PASV has been answered, so a
  // client cannot be left on a listener that its next STOR does not use.
  EXPECT_EQ(connectFrom(nullptr, first), -1);
  int data = connectFrom(nullptr, second);
  EXPECT_GE(data, 0);
  if (data >= 0) close(data);
}

TEST(FtpServerReplies, PasvAnnouncesAddressAndPortInTheReply) {
  // The port travels as two bytes, high one first: 40000 = 156 * 256 + 64, hence 156,64 after the
  // four parts of the address.
  EXPECT_EQ(FtpServer::pasvReply("192.168.1.20", 40000), "227 Entering Passive Mode(192,168,1,20,156,64).\r\n");
}

TEST(FtpServerReplies, PasswordComparison) {
  // The wrong passwords differ in one letter, are a prefix of the right one, or have it as a
  // prefix. The last two would pass a comparison that stops at the shorter length.
  EXPECT_TRUE(FtpServer::passwordMatches("abc", "abc"));
  EXPECT_FALSE(FtpServer::passwordMatches("abd", "abc"));
  EXPECT_FALSE(FtpServer::passwordMatches("ab", "abc"));
  EXPECT_FALSE(FtpServer::passwordMatches("abcd", "abc"));
  EXPECT_FALSE(FtpServer::passwordMatches("", ""));
}

// The word comes back in upper case, the spaces before the argument are skipped and those inside
// it kept. PWD drops its argument, and an unknown word has code -1 and an empty argument. "USERS"
// shows that a word has to match whole and not just begin like a command.
TEST(FtpCommandParse, WordsArgumentsAndUnknowns) {
  struct Case {
    const char* line;
    int code;
    const char* word;
    const char* argument;
  } cases[] = {
      {"user cam", FtpCommandTable::kUser, "USER", "cam"},
      {"STOR    clip one.mp4", FtpCommandTable::kStor, "STOR", "clip one.mp4"},
      {"PWD", FtpCommandTable::kPwd, "PWD", ""},
      {"PWD ignored", FtpCommandTable::kPwd, "PWD", ""},
      {"USERS x", -1, "USERS", ""},
      {"", -1, "", ""},
      {"EPSV", -1, "EPSV", ""},
  };
  for (const Case& c : cases) {
    FtpCommand command = FtpCommandTable::parse(c.line);
    EXPECT_EQ(command.code, c.code) << c.line;
    EXPECT_EQ(command.word, c.word) << c.line;
    EXPECT_EQ(command.argument, c.argument) << c.line;
  }
}

TEST(FtpLineSplitterTest, JoinsSplitLinesAndRefusesEndlessOnes) {
  FtpLineSplitter splitter;
  std::vector<std::string> lines;
  EXPECT_TRUE(splitter.feed("US", 2, lines));
  EXPECT_TRUE(lines.empty());
  EXPECT_TRUE(splitter.feed("ER a\r\nPWD\nSY", 13, lines));
  EXPECT_EQ(lines, (std::vector<std::string>{"USER a", "PWD"}));
  // One byte over the limit with no line end in it. The refusal lasts: the line end fed afterwards
  // is refused too, and the two lines already handed out stay as they were.
  std::string endless(FtpLineSplitter::kMaxLine + 1, 'x');
  EXPECT_FALSE(splitter.feed(endless.data(), endless.size(), lines));
  EXPECT_FALSE(splitter.feed("\r\n", 2, lines));
  EXPECT_EQ(lines.size(), 2u);
}

TEST_F(FtpServerTest, FiftyClientsAndOneThatNeverReadsLeaveTheServerAnswering) {
  // One client pours commands and never reads a reply.
  FtpControlClient flooder(port_);
  std::string flood;
  // SYST is answered before login, so the flood needs no password: 2000 commands of 6 bytes make
  // 12000 bytes, each command owed a reply that is never read.
  for (int i = 0; i < 2000; ++i) flood += "SYST\r\n";
  ::send(flooder.fd(), flood.data(), flood.size(), MSG_NOSIGNAL);
  // Fifty at once: each either gets the banner or is closed; none hangs.
  std::vector<std::thread> crowd;
  std::mutex mutex;
  int answered = 0;
  int turnedAway = 0;
  for (int i = 0; i < 50; ++i) {
    crowd.emplace_back([&] {
      FtpControlClient c(port_);
      // A connection that failed counts as an empty line, the same as one closed without a banner.
      std::string first = c.ok() ? c.line(10000) : std::string();
      std::lock_guard<std::mutex> lock(mutex);
      // Any other first line is counted in neither total, so the sum falls short of 50 and the
      // test fails. The split between the two depends on how many slots are free, so just one
      // served client is required.
      if (first == FtpServer::kBanner) {
        ++answered;
      } else if (first.empty()) {
        ++turnedAway;
      }
    });
  }
  for (std::thread& t : crowd) t.join();
  EXPECT_EQ(answered + turnedAway, 50);
  EXPECT_GE(answered, 1);
  EXPECT_TRUE(flooder.closedByServer(testsupport::kEventuallyMs));
  // Once the crowd is gone, a newcomer is served in full.
  ASSERT_TRUE(eventually([&] {
    // Each try opens a new connection, because one that was turned away while slots were still
    // being freed would never get its banner.
    FtpControlClient later(port_);
    if (later.line() != FtpServer::kBanner) return false;
    return later.ask("SYST\r\n") == "215 UNIX \r\n";
  }));
}

// Guessing the password is cut short per address: the fifth refusal in a
// minute closes the connection and the address is turned away (421), even
// with the right password; other hosts on the LAN still get in.
TEST_F(FtpServerTest, TooManyRefusedPasswordsLockOutOnlyThatAddress) {
  {
    SCOPED_TRACE("raw client from 127.0.0.3");
    FtpControlClient guesser(port_, "127.0.0.3");
    ASSERT_EQ(guesser.line(), FtpServer::kBanner);
    EXPECT_EQ(guesser.ask("USER cam\r\n"), "331 Password required\r\n");
    // Stops one short of the limit: with a limit of five, guesses 1 to 4 get the usual 530 and the
    // next one gets the lockout reply.
    for (int i = 1; i < FtpServer::kMaxFailedLogins; ++i) {
      EXPECT_EQ(guesser.ask("PASS guess" + std::to_string(i) + "\r\n"), "530 Not logged in\r\n") << i;
    }
    EXPECT_EQ(guesser.ask("PASS last-guess\r\n"), FtpServer::kLockedOut);
    EXPECT_TRUE(guesser.closedByServer(30000));
    FtpControlClient again(port_, "127.0.0.3");
    // The lockout line comes in place of the banner, before any command is sent.
    EXPECT_EQ(again.line(), FtpServer::kLockedOut);
    EXPECT_TRUE(again.closedByServer(30000));
  }
  testsupport::TempDir dir;
  writeFile(dir.file("clip.mp4"), "clip");
  // Opens a new connection for every guess, so the refusals must be counted by address and not by
  // connection. Exit codes name the step that went wrong: 10 a guess was let in, 11 a refusal was
  // not a 530, 12 a locked-out login succeeded, 13 the lockout was not a 421. The range gives
  // limit - 1 guesses, 'guess' is the one that reaches the limit, and the right password is then
  // tried from the locked address.
  writeFile(dir.file("guess.py"),
            "import ftplib, sys\n"
            "port, limit = int(sys.argv[1]), int(sys.argv[2])\n"
            "def attempt(password):\n"
            "    f = ftplib.FTP(source_address=('127.0.0.2', 0))\n"
            "    f.connect('127.0.0.1', port, timeout=30)\n"
            "    f.login('cam', password)\n"
            "for i in range(1, limit):\n"
            "    try:\n"
            "        attempt('guess%d' % i)\n"
            "        sys.exit(10)\n"
            "    except ftplib.error_perm as e:\n"
            "        if not str(e).startswith('530'): sys.exit(11)\n"
            "for password in ['guess', sys.argv[3]]:\n"
            "    try:\n"
            "        attempt(password)\n"
            "        sys.exit(12)\n"
            "    except ftplib.error_temp as e:\n"
            "        if not str(e).startswith('421'): sys.exit(13)\n"
            "f = ftplib.FTP()\n"
            "f.connect('127.0.0.1', port, timeout=30)\n"
            "f.login('cam', sys.argv[3])\n"
            "f.storbinary('STOR alarm.mp4', open(sys.argv[4], 'rb'))\n"
            "f.quit()\n");
  // std::system returns a wait status, so the script's exit code shows up multiplied by 256 in a
  // failure message: 10 appears as 2560.
  EXPECT_EQ(std::system(("timeout 120 " + testsupport::python3() + " " + dir.file("guess.py") + " " + std::to_string(port_) + " " +
                         std::to_string(FtpServer::kMaxFailedLogins) + " " + kCameraPassword + " " + dir.file("clip.mp4"))
                            .c_str()),
            0);
  ASSERT_TRUE(eventually([&] { return finishedCount() == 1; }, 30000));
  EXPECT_EQ(finished(0).second, "clip");
}

// A socket's number goes to the next connection once it is closed. A
// password that was still being checked when its connection went must not
// log in, answer or close the connection that took the number over.
TEST(FtpServerSessions, ACommandWhoseConnectionWentDoesNotReachTheNextOneOnItsSocket) {
  std::mutex gateMutex;
  std::condition_variable gateCv;
  // Both flags are guarded by gateMutex. checking tells the test that the server has begun to look
  // up the password; held keeps that lookup waiting until release().
  bool checking = false, held = true;
  FtpServer server([&] {
    std::unique_lock<std::mutex> lock(gateMutex);
    checking = true;
    gateCv.notify_all();
    // The wait ends by itself after 30 seconds, so a test that goes wrong cannot block the server
    // forever. Once held is false, later lookups pass straight through, which the second login
    // needs.
    gateCv.wait_for(lock, std::chrono::seconds(30), [&] { return !held; });
    return std::string(kCameraPassword);
  });
  // -1 means that no callback has come yet. They are atomic because the server's callbacks write
  // them while the test reads them.
  std::atomic<int> closedSocket{-1}, loggedInSocket{-1};
  server.setControlClosedCallback([&](int socket) { closedSocket = socket; });
  server.setLoginCallback([&](int socket, const std::string&) { loggedInSocket = socket; });
  ASSERT_EQ(server.start("127.0.0.1", 0), 0);
  auto release = [&] {
    std::lock_guard<std::mutex> lock(gateMutex);
    held = false;
    gateCv.notify_all();
  };
  // An ASSERT that fails leaves the test early, and this lets the waiting password check go on the
  // way out. It is declared after the server and so runs before the server is destroyed. Running
  // it again after the explicit release() changes nothing.
  struct Releaser {
    std::function<void()> run;
    ~Releaser() { run(); }
  } releaser{release};

  {
    FtpControlClient first(server.port());
    ASSERT_EQ(first.line(), FtpServer::kBanner);
    ASSERT_EQ(first.ask("USER cam\r\n"), "331 Password required\r\n");
    ASSERT_TRUE(first.send(std::string("PASS ") + kCameraPassword + "\r\n"));
    std::unique_lock<std::mutex> lock(gateMutex);
    // The client may close only once the check is under way; otherwise the server could see the
    // close first and the case would not arise. At the end of the block the lock is released and
    // then the client's connection goes.
    ASSERT_TRUE(gateCv.wait_for(lock, std::chrono::seconds(30), [&] { return checking; }));
  }
  ASSERT_TRUE(eventually([&] { return closedSocket >= 0; }));
  // The kernel gives a new descriptor the lowest free number: every free
  // one below the closed connection's is taken, and the client's socket is
  // made while that number is held, so the server's next accept gets it.
  std::vector<int> filler;
  // If, say, 9, 10 and 12 are free and 12 was the closed one, this opens 9, 10 and 12 and stops.
  // Should something else have taken 12, the loop ends on a higher number and the assertion below
  // fails.
  for (;;) {
    const int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    filler.push_back(fd);
    if (fd >= closedSocket) break;
  }
  ASSERT_EQ(filler.back(), closedSocket.load()) << "a lower number than the closed one stayed free";
  const int clientSocket = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // The client's socket already has a higher number, so the closed connection's number is now the
  // lowest free one and waits for the server's accept.
  close(filler.back());
  filler.pop_back();
  FtpControlClient second(server.port(), FtpControlClient::Unconnected{clientSocket});
  ASSERT_EQ(second.line(), FtpServer::kBanner);
  // The banner shows that the connection has been accepted, so the lower numbers can be given
  // back. Freeing them earlier would let the accept take one of them instead.
  for (int fd : filler) close(fd);
  // The first connection's check finishes only now, with the second one already on its number. A
  // stray answer from it would take the place of one of the replies expected below.
  release();
  // The first connection's password neither answers nor logs in this one.
  EXPECT_EQ(second.ask("PWD\r\n"), "530 Not logged in\r\n");
  ASSERT_EQ(second.ask("USER cam\r\n"), "331 Password required\r\n");
  ASSERT_EQ(second.ask(std::string("PASS ") + kCameraPassword + "\r\n"), "230 User logged in\r\n");
  // The case this is about: the second connection has the first one's number.
  EXPECT_EQ(loggedInSocket.load(), closedSocket.load());
  EXPECT_EQ(second.ask("QUIT\r\n"), "221 Goodbye\r\n");
  EXPECT_TRUE(second.closedByServer());
  server.stop();
}

}  // namespace

// Cameras that upload small clips side by side free and take descriptor
// numbers many times a second: a data connection's number, freed as it
// ends, goes straight to another camera's PASV listener. Each transfer
// must still be its own camera's: every STOR answered 125 and 226 within
// seconds, no camera's data connection turned away, every clip whole.
// Half the rounds send the clip before the STOR (a camera that does not
// wait for the 125), so a data connection also ends with no STOR yet.
TEST_F(FtpServerTest, ConcurrentSmallUploadsEachGetTheirRepliesWhileNumbersAreReused) {
  // Bounded in count and in time: on a slow machine fewer rounds run.
  constexpr int kCameras = 8;
  // At most 8 * 150 = 1200 uploads. The time budget is looked at just before each round, so a
  // round that has begun is carried through.
  constexpr int kRounds = 150;
  constexpr auto kBudget = std::chrono::seconds(20);
  // Far below a client's own time-out, far above a loaded loopback reply.
  constexpr int kReplyMs = 15000;
  testsupport::LogCapture log;
  const auto until = std::chrono::steady_clock::now() + kBudget;
  // Guards faults and sent, which the camera threads share; the fixture's mutex_ guards what the
  // server's callbacks write.
  std::mutex mutex;
  std::vector<std::string> faults;
  std::map<std::string, std::string> sent;
  std::vector<std::thread> cameras;
  for (int camera = 0; camera < kCameras; ++camera) {
    // The camera number is copied because the loop goes on changing it; the rest can be taken by
    // reference, since the threads are joined before those variables go.
    cameras.emplace_back([&, camera] {
      // Takes the lock itself, so it must not be called while the lock is held; the lock at the
      // end of a round is taken after the last possible fault.
      auto fault = [&](const std::string& what) {
        std::lock_guard<std::mutex> lock(mutex);
        faults.push_back("camera " + std::to_string(camera) + ": " + what);
      };
      FtpControlClient client(port_);
      if (client.line() != FtpServer::kBanner || client.ask("USER cam\r\n") != "331 Password required\r\n" ||
          client.ask(std::string("PASS ") + kCameraPassword + "\r\n") != "230 User logged in\r\n") {
        return fault("no login");
      }
      for (int round = 0; round < kRounds && std::chrono::steady_clock::now() < until; ++round) {
        // Name and content both carry camera and round, for example "clip of up3-12.mp4", so bytes
        // that land in another camera's transfer show whose they were.
        const std::string name = "up" + std::to_string(camera) + "-" + std::to_string(round) + ".mp4";
        const std::string clip = "clip of " + name;
        const int dataPort = pasvPort(client.ask("PASV\r\n", kReplyMs));
        if (dataPort <= 0) return fault(name + ": no PASV");
        const int data = connectFrom(nullptr, dataPort);
        if (data < 0) return fault(name + ": data connection failed");
        // Odd rounds send and close before the STOR, even ones after its reply.
        const bool early = round % 2 == 1;
        if (early) {
          (void)!::send(data, clip.data(), clip.size(), MSG_NOSIGNAL);
          close(data);
        }
        const std::string started = client.ask("STOR " + name + "\r\n", kReplyMs);
        if (!early) {
          if (::send(data, clip.data(), clip.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(clip.size())) {
            // Notes the fault but does not return, so the descriptor is still closed and the reply
            // read, which then shows how the server ended the transfer.
            fault(name + ": data connection broken");
          }
          close(data);
        }
        const std::string ended = client.line(kReplyMs);
        if (started != "125 Data connection already open; transfer starting.\r\n" ||
            ended != "226 Closing data connection\r\n") {
          return fault(name + ": answered [" + started + "] then [" + ended + "]");
        }
        std::lock_guard<std::mutex> lock(mutex);
        // Recorded only when both replies were right, so sent lists the uploads that the server
        // confirmed.
        sent[name] = clip;
      }
    });
  }
  for (std::thread& t : cameras) t.join();
  // The part after << is evaluated only when the check fails, so front() is never called on an
  // empty list.
  EXPECT_TRUE(faults.empty()) << faults.size() << " faults, first: " << faults.front();
  EXPECT_TRUE(log.matching({"data client refused"}).empty());
  std::lock_guard<std::mutex> lock(mutex_);
  // Together with the lookup by name, equal sizes rule out a lost upload as well as one that was
  // reported twice.
  EXPECT_EQ(finished_.size(), sent.size());
  for (const auto& [name, bytes] : finished_) {
    auto it = sent.find(name);
    EXPECT_TRUE(it != sent.end() && it->second == bytes) << name << " arrived as [" << bytes << "]";
  }
}
