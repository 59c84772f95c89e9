#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "cocos2d.h"
#include "core/base/CommonHelpers.h"
#include "support/TempDir.h"

using namespace std::string_literals;

namespace {

void useTimeZone(const char* tz) {
  setenv("TZ", tz, 1);
  tzset();
}

}  // namespace

// --- Number and time formatting ---------------------------------------------

TEST(CommonHelpers, FormatsNumbersByWidthAndPrecision) {
  EXPECT_EQ(formatInt(7, 2), "07");
  EXPECT_EQ(formatInt(7, 3), "7");
  EXPECT_EQ(formatInt(-5, 2), "-5");
  EXPECT_EQ(formatInt(123, 2), "123");
  EXPECT_EQ(formatUInt(7, 2), "07");
  EXPECT_EQ(formatUInt(4000000000u, 0), "4000000000");
  EXPECT_EQ(formatFloat(2.5f, 1), "2.500000");
  EXPECT_EQ(formatFloat(2.5f, 2), "2.50");
}

TEST(CommonHelpers, FormatTimestampSplitsSecondsAndFraction) {
  useTimeZone("UTC");
  // 2018-09-16 12:34:56 UTC
  const int64_t seconds = 1537101296;
  EXPECT_EQ(formatTimestamp(seconds, 0, true), "2018-09-16 12:34:56");
  EXPECT_EQ(formatTimestamp(seconds * 1000 + 123, 3, true), "2018-09-16 12:34:56 123");
  EXPECT_EQ(formatTimestamp(seconds * 1000 + 7, 3, true), "2018-09-16 12:34:56 007");
  EXPECT_EQ(formatTimestamp(seconds * 1000 + 7, 3, false), "2018-09-16 12:34:56");
  EXPECT_EQ(formatTimestamp(seconds * 1000000 + 42, 6, true), "2018-09-16 12:34:56 000042");
  EXPECT_EQ(formatTimestamp(seconds * 100 + 5, 2, true), "2018-09-16 12:34:56 5");
  // Negative values keep the sign in the fraction.
  EXPECT_EQ(formatTimestamp(-1500, 3, true), "1969-12-31 23:59:59 -500");
}

TEST(CommonHelpers, FormatTimestampBoundsTheDivisor) {
  useTimeZone("UTC");
  // 10^19 does not fit a signed 64-bit value: the digits stop at 18.
  EXPECT_EQ(formatTimestamp(INT64_MAX, 40, false), formatTimestamp(INT64_MAX, 18, false));
  EXPECT_EQ(formatTimestamp(INT64_MAX, 18, false), "1970-01-01 00:00:09");
  EXPECT_EQ(formatTimestamp(1537101296, -3, true), "2018-09-16 12:34:56");
}

TEST(CommonHelpers, CurrentDateTimeHasTheFixedShape) {
  std::string now = getCurrentDateTimeString();
  ASSERT_EQ(now.size(), 19u);
  EXPECT_EQ(now[4], '-');
  EXPECT_EQ(now[10], ' ');
  EXPECT_EQ(now[13], ':');
}

// --- Bytes and hex -------------------------------------------------------------

TEST(CommonHelpers, HexConversions) {
  EXPECT_EQ(bytesToHexString("\x00\xab"s), "00ab");
  EXPECT_EQ(bytesToHexString(""), "");
  EXPECT_EQ(hexStringToBytes("0aFF"), "\x0a\xff"s);
  EXPECT_EQ(hexStringToBytes("abc"), "\xab\x0c"s);
  EXPECT_EQ(hexStringToBytes("A"), "\x0a"s);
  EXPECT_EQ(hexStringToBytes(""), "");
  EXPECT_EQ(hexStringToBytes("0x12"), "");
  EXPECT_EQ(hexStringToBytes("12 4"), "");
  std::string all;
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
  EXPECT_EQ(hexStringToBytes(bytesToHexString(all)), all);
}

TEST(CommonHelpers, RandomBytesHaveTheAskedLengthAndDiffer) {
  EXPECT_EQ(makeRandomBytes(0), "");
  EXPECT_EQ(makeRandomBytes(-4), "");
  std::string a = makeRandomBytes(16);
  std::string b = makeRandomBytes(16);
  EXPECT_EQ(a.size(), 16u);
  EXPECT_EQ(b.size(), 16u);
  // Two equal 128-bit draws would mean a broken generator.
  EXPECT_NE(a, b);
  EXPECT_EQ(makeRandomBytes(1000).size(), 1000u);
}

// --- Texts -----------------------------------------------------------------

TEST(CommonHelpers, SplitKeepsEveryPiece) {
  struct Case {
    std::string text, delimiter;
    std::vector<std::string> pieces;
  };
  const Case cases[] = {
      {"a:b:c", ":", {"a", "b", "c"}},
      {"abc", ":", {"abc"}},
      {"a,,b", ",", {"a", "", "b"}},
      {"a,b,", ",", {"a", "b", ""}},
      {",a", ",", {"", "a"}},
      {"", ",", {""}},
      {"a<>b<>", "<>", {"a", "b", ""}},
      {"a\0b\0c"s, "\0"s, {"a", "b", "c"}},
      // An empty delimiter would never advance: the text is one piece.
      {"abc", "", {"abc"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(splitString(c.text, c.delimiter), c.pieces) << c.text << " at " << c.delimiter;
  }
}

TEST(CommonHelpers, ReplaceAllTerminates) {
  struct Case {
    std::string text, search, replacement, result;
  };
  const Case cases[] = {
      {"a-b-c", "-", "+", "a+b+c"},
      {"aaa", "a", "", ""},
      {"hello", "x", "y", "hello"},
      {"a\r\nb\r\n", "\r\n", "\n", "a\nb\n"},
      // The replacement holds the search text: each original occurrence is
      // replaced once instead of looping for ever.
      {"a.b", ".", "..", "a..b"},
      {"xx", "x", "xx", "xxxx"},
      // An empty search matches nowhere.
      {"abc", "", "z", "abc"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(replaceAll(c.text, c.search, c.replacement), c.result) << c.text;
  }
}

TEST(CommonHelpers, TrimAndExtension) {
  EXPECT_EQ(trimSpaces("  a b  "), "a b");
  EXPECT_EQ(trimSpaces("\ta "), "\ta");
  EXPECT_EQ(trimSpaces("a\n "), "a\n");
  EXPECT_EQ(trimSpaces("   "), "");
  EXPECT_EQ(trimSpaces(""), "");
  EXPECT_EQ(removeFileExtension("clip.fm"), "clip");
  EXPECT_EQ(removeFileExtension("a.tar.gz"), "a.tar");
  EXPECT_EQ(removeFileExtension("noext"), "");
  EXPECT_EQ(removeFileExtension(".hidden"), "");
  EXPECT_EQ(removeFileExtension(""), "");
}

TEST(CommonHelpers, IgnoreCaseComparesAsciiOnly) {
  EXPECT_TRUE(startsWithIgnoreCase("RTSP://cam", "rtsp://"));
  EXPECT_TRUE(startsWithIgnoreCase("abc", ""));
  EXPECT_FALSE(startsWithIgnoreCase("ab", "abc"));
  EXPECT_FALSE(startsWithIgnoreCase("xabc", "abc"));
  EXPECT_TRUE(containsIgnoreCase("Front Door", "DOOR"));
  EXPECT_TRUE(containsIgnoreCase("abc", ""));
  EXPECT_FALSE(containsIgnoreCase("abc", "abcd"));
  // Bytes of UTF-8 ("\xc3\x84" is A-umlaut) and GBK stay as they are: no
  // Latin-1 mapping may fold 0xC4 onto 0xE4 inside a multi-byte character.
  EXPECT_FALSE(containsIgnoreCase("\xc4\xe3", "\xe4\xe3"));
  EXPECT_FALSE(startsWithIgnoreCase("\xc3\x84x", "\xe3\x84"));
  EXPECT_TRUE(containsIgnoreCase("\xc4\xe3" "ABC", "\xc4\xe3" "abc"));
}

// --- Day mask ------------------------------------------------------------------

TEST(CommonHelpers, DayMaskBits) {
  EXPECT_TRUE(testMaskBit(0x0041, 1));
  EXPECT_TRUE(testMaskBit(0x0041, 7));
  EXPECT_FALSE(testMaskBit(0x0041, 2));
  EXPECT_FALSE(testMaskBit(0xffff, 0));
  EXPECT_FALSE(testMaskBit(0xffff, 17));
  EXPECT_FALSE(testMaskBit(0xffff, -1));
  uint16_t mask = 0;
  setMaskBit(mask, 3);
  EXPECT_EQ(mask, 0x0004);
  setMaskBit(mask, 16);
  EXPECT_EQ(mask, 0x8004);
  setMaskBit(mask, 0);
  setMaskBit(mask, 40);
  EXPECT_EQ(mask, 0x8004);
  clearMaskBit(mask, 3);
  EXPECT_EQ(mask, 0x8000);
  clearMaskBit(mask, 0);
  EXPECT_EQ(mask, 0x8000);
}

// --- Files -------------------------------------------------------------------

TEST(CommonHelpers, FilesExistReadAndRemove) {
  testsupport::TempDir dir;
  std::string path = dir.file("data.bin");
  std::string bytes = "ab\0cd\xff"s;
  ASSERT_TRUE(testsupport::writeFile(path, bytes));
  EXPECT_TRUE(fileExists(path));
  EXPECT_TRUE(fileExists(dir.path()));
  EXPECT_EQ(readTextFile(path), bytes);

  int size = -1;
  unsigned char* data = readFileData(path, "rb", size);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(data), static_cast<size_t>(size)), bytes);
  delete[] data;

  ASSERT_TRUE(testsupport::writeFile(dir.file("empty"), ""));
  data = readFileData(dir.file("empty"), "rb", size);
  EXPECT_NE(data, nullptr);
  EXPECT_EQ(size, 0);
  delete[] data;

  EXPECT_TRUE(removeFile(path));
  EXPECT_FALSE(fileExists(path));
  EXPECT_FALSE(removeFile(path));
  EXPECT_EQ(readTextFile(path), "");
  size = 5;
  EXPECT_EQ(readFileData(path, "rb", size), nullptr);
  EXPECT_EQ(size, 0);
  EXPECT_EQ(readFileData(dir.path(), "rb", size), nullptr);
}

TEST(CommonHelpers, ReadFileDataResolvesSearchPaths) {
  testsupport::TempDir dir;
  ASSERT_TRUE(testsupport::writeFile(dir.file("seed.pem"), "PEM"));
  cocos2d::FileUtils::getInstance()->addSearchPath(dir.path(), true);
  int size = 0;
  unsigned char* data = readFileData("seed.pem", "rb", size);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(data), static_cast<size_t>(size)), "PEM");
  delete[] data;
  EXPECT_EQ(readTextFile("seed.pem"), "PEM");
}

// --- Settings-store strings ---------------------------------------------------

TEST(CommonHelpers, PublicKeyIsStoredAsBase64AndSecretsOutsideTheSettings) {
  testsupport::WritableHome home;
  setUserDefaultString("abc", "publicKey");
  EXPECT_EQ(cocos2d::UserDefault::getInstance()->getStringForKey("publicKey"), "YWJj");
  EXPECT_EQ(getUserDefaultString("publicKey"), "abc");

  std::string pem = "-----BEGIN RSA PRIVATE KEY-----\nMIIC\0\xff\n"s;
  setUserDefaultString(pem, "privateKey");
  setUserDefaultString("00ff", "Token");
  EXPECT_EQ(getUserDefaultString("privateKey"), pem);
  EXPECT_EQ(getUserDefaultString("Token"), "00ff");
  EXPECT_EQ(cocos2d::UserDefault::getInstance()->getStringForKey("privateKey", "absent"), "absent");
  EXPECT_EQ(cocos2d::UserDefault::getInstance()->getStringForKey("Token", "absent"), "absent");
  setUserDefaultString("", "Token");
  EXPECT_EQ(getUserDefaultString("Token"), "");

  // Other keys, including near misses, are kept as they are.
  setUserDefaultString("abc", "PublicKey");
  setUserDefaultString("7", "UserId");
  EXPECT_EQ(cocos2d::UserDefault::getInstance()->getStringForKey("PublicKey"), "abc");
  EXPECT_EQ(getUserDefaultString("UserId"), "7");

  // Absent, empty or damaged values read as "".
  cocos2d::UserDefault::getInstance()->setStringForKey("publicKey", "");
  EXPECT_EQ(getUserDefaultString("publicKey"), "");
  cocos2d::UserDefault::getInstance()->setStringForKey("publicKey", "!!!");
  EXPECT_EQ(getUserDefaultString("publicKey"), "");
  setUserDefaultString("", "privateKey");
  EXPECT_EQ(getUserDefaultString("privateKey"), "");
}

TEST(CommonHelpers, KeyPairSurvivesARestart) {
  testsupport::WritableHome home;
  setUserDefaultString("pem text", "privateKey");
  ASSERT_TRUE(cocos2d::UserDefault::getInstance()->flush());
  cocos2d::UserDefault::destroyInstance();
  EXPECT_EQ(getUserDefaultString("privateKey"), "pem text");
}

// --- Bitrate choices ---------------------------------------------------------------

TEST(CommonHelpers, BitrateChoicesFollowTheSmallerSide) {
  const std::vector<std::string> low = {"64k", "128k", "256k", "384k", "512k", "768k", "1024k"};
  const std::vector<std::string> mid = {"128k", "256k", "384k", "512k", "768k", "1024k", "1536k"};
  const std::vector<std::string> high = {"256k", "384k", "512k", "768k", "1024k", "1536k", "2048k"};
  EXPECT_EQ(getBitrateNames("640:480"), low);
  EXPECT_EQ(getBitrateNames("800:600"), mid);
  EXPECT_EQ(getBitrateNames("1280:720"), high);
  EXPECT_EQ(getBitrateNames("720:1280"), high);
  EXPECT_EQ(getBitrateNames("1920:481"), mid);
  EXPECT_EQ(getBitrateNames(":"), low);
  EXPECT_EQ(getBitrateNames("99999999999999:99999999999"), high);
  EXPECT_TRUE(getBitrateNames("1280x720").empty());
  EXPECT_TRUE(getBitrateValues("").empty());
  EXPECT_EQ(getBitrateValues("1280:720"), (std::vector<int>{256, 384, 512, 768, 1024, 1536, 2048}));
  EXPECT_EQ(getBitrateValues("+640:-1"), (std::vector<int>{64, 128, 256, 384, 512, 768, 1024}));
}

// --- probeStreamUrl --------------------------------------------------------------

namespace {

// One second of 8 kHz mono 16-bit silence as a WAV file.
std::string silentWav() {
  const uint32_t dataBytes = 16000;
  std::string wav = "RIFF";
  auto le32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) wav.push_back(char(v >> (8 * i))); };
  auto le16 = [&](uint16_t v) { wav.push_back(char(v)); wav.push_back(char(v >> 8)); };
  le32(36 + dataBytes);
  wav += "WAVEfmt ";
  le32(16);
  le16(1);
  le16(1);
  le32(8000);
  le32(16000);
  le16(2);
  le16(16);
  wav += "data";
  le32(dataBytes);
  wav.append(dataBytes, '\0');
  return wav;
}

// Serves one body over HTTP/1.0 on a loopback port until destroyed.
class HttpBody {
 public:
  explicit HttpBody(std::string body) : body_(std::move(body)) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (bind(fd_, reinterpret_cast<sockaddr*>(&addr), len) != 0 || listen(fd_, 8) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
      ADD_FAILURE() << "cannot listen on loopback";
    }
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~HttpBody() {
    stop_ = true;
    thread_.join();
    close(fd_);
  }
  int port() const { return port_; }

 private:
  void serve() {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      int c = accept(fd_, nullptr, nullptr);
      if (c < 0) continue;
      char request[4096];
      (void)!recv(c, request, sizeof request, 0);
      std::string reply = "HTTP/1.0 200 OK\r\nContent-Type: audio/wav\r\nContent-Length: " +
                          std::to_string(body_.size()) + "\r\n\r\n" + body_;
      (void)!send(c, reply.data(), reply.size(), MSG_NOSIGNAL);
      close(c);
    }
  }
  std::string body_;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace

TEST(CommonHelpers, ProbeOpensNetworkStreams) {
  HttpBody server(silentWav());
  EXPECT_TRUE(probeStreamUrl("http://127.0.0.1:" + std::to_string(server.port()) + "/cam.wav"));
}

TEST(CommonHelpers, ProbeRefusesLocalFilesAndDeadAddresses) {
  testsupport::TempDir dir;
  std::string path = dir.file("cam.wav");
  ASSERT_TRUE(testsupport::writeFile(path, silentWav()));
  EXPECT_FALSE(probeStreamUrl(path));
  EXPECT_FALSE(probeStreamUrl("file:" + path));
  EXPECT_FALSE(probeStreamUrl("concat:" + path + "|" + path));
  EXPECT_FALSE(probeStreamUrl(""));
  // A loopback port nobody listens on: refused at once.
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), len), 0);
  ASSERT_EQ(getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len), 0);
  int port = ntohs(addr.sin_port);
  close(fd);
  EXPECT_FALSE(probeStreamUrl("rtsp://127.0.0.1:" + std::to_string(port) + "/live"));
}
