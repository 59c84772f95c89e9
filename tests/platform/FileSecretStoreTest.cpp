// The secret file: private to its owner, replaced whole, readable by a
// standard JSON reader, and a damaged or unreadable file never takes the
// program down nor gets overwritten while it might still be read.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "FileSecretStore.h"
#include "cocos2d.h"
#include "support/TempDir.h"

using namespace std::string_literals;

namespace {

mode_t modeOf(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

bool exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

class FileSecretStoreTest : public ::testing::Test {
 protected:
  std::string folder() const { return dir.file("secrets"); }
  std::string file() const { return folder() + "/secrets.json"; }
  // Python's own JSON reader prints the value under the name as hex.
  std::string pythonRead(const std::string& name) {
    std::string out;
    std::string script = "import json,sys; d=json.load(open(sys.argv[1],encoding='utf-8',errors='surrogateescape'));"
                         " print(d[sys.argv[2]].encode('utf-8','surrogateescape').hex())";
    testsupport::runCommand(testsupport::python3() + " -c \"" + script + "\" '" + file() + "' '" + name + "'",
                            &out);
    return out;
  }
  static std::string hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
      out += digits[c >> 4];
      out += digits[c & 15];
    }
    return out + "\n";
  }

  testsupport::TempDir dir;
};

TEST_F(FileSecretStoreTest, FileIsOwnerOnlyAndAFreshInstanceReadsWhatTheLastOneWrote) {
  const std::string pem = "-----BEGIN RSA PRIVATE KEY-----\nMIICXAIBAAKBgQ\"\\/\n\0\xff\xc3\xa9\n"s;
  {
    FileSecretStore store(folder());
    ASSERT_TRUE(store.write("privateKey", pem));
    ASSERT_TRUE(store.write("Token", "00112233445566778899aabbccddeeff"));
    ASSERT_TRUE(store.write("42-7", "Kx7pQ2mN9aBc"));
    ASSERT_TRUE(store.write("42-7", "CurrentCode2"));
    ASSERT_TRUE(store.erase("Token"));
    ASSERT_TRUE(store.erase("never-there"));
  }
  EXPECT_EQ(modeOf(folder()), 0700u);
  EXPECT_EQ(modeOf(file()), 0600u);
  EXPECT_FALSE(exists(file() + ".tmp"));

  FileSecretStore again(folder());
  std::string value;
  ASSERT_TRUE(again.read("privateKey", &value));
  EXPECT_EQ(value, pem);
  ASSERT_TRUE(again.read("42-7", &value));
  EXPECT_EQ(value, "CurrentCode2");
  EXPECT_FALSE(again.read("Token", &value));

  // A standard reader sees the same bytes: the file is plain JSON.
  EXPECT_EQ(pythonRead("privateKey"), hex(pem));
  EXPECT_EQ(pythonRead("42-7"), hex("CurrentCode2"));
}

TEST_F(FileSecretStoreTest, AFileWrittenByAStandardWriterIsRead) {
  ASSERT_EQ(mkdir(folder().c_str(), 0700), 0);
  ASSERT_TRUE(testsupport::writeFile(
      file(), "{\n  \"Token\": \"00ff\",\n  \"privateKey\": \"line\\nnext \\u00e9 \\/\",\n  \"other\": 5\n}\n"));
  FileSecretStore store(folder());
  std::string value;
  ASSERT_TRUE(store.read("Token", &value));
  EXPECT_EQ(value, "00ff");
  ASSERT_TRUE(store.read("privateKey", &value));
  EXPECT_EQ(value, "line\nnext \xc3\xa9 /");
  EXPECT_FALSE(store.read("other", &value));  // not a text: ignored
}

TEST_F(FileSecretStoreTest, ALooserFolderFromBeforeIsMadeOwnerOnly) {
  ASSERT_EQ(mkdir(folder().c_str(), 0755), 0);
  ASSERT_EQ(chmod(folder().c_str(), 0755), 0);
  FileSecretStore store(folder());
  ASSERT_TRUE(store.write("Token", "00ff"));
  EXPECT_EQ(modeOf(folder()), 0700u);
  EXPECT_EQ(modeOf(file()), 0600u);
}

TEST_F(FileSecretStoreTest, DamagedFilesReadAsEmptyAreKeptAsideAndTheNextWriteStartsAfresh) {
  const std::string good = "{\"Token\":\"00112233445566778899aabbccddeeff\",\"42-7\":\"Kx7pQ2mN9aBc\"}\n";
  struct Case {
    const char* what;
    std::string bytes;
  };
  const std::vector<Case> cases = {
      {"empty", ""},
      {"cut after the brace", good.substr(0, 1)},
      {"cut inside a value", good.substr(0, 20)},
      {"cut before the closing brace", good.substr(0, good.size() - 2)},
      {"an array", "[\"Token\",\"00ff\"]"},
      {"a bare text", "\"00ff\""},
      {"binary noise", "\x7f" "ELF\x02\x01\x01\0\0\0\xff\xfe"s},
      {"two objects", good + good},
      {"over the size limit", "{\"Token\":\"" + std::string(FileSecretStore::kMaxFileBytes, 'a') + "\"}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::TempDir caseDir;
    std::string folder = caseDir.file("secrets");
    std::string path = folder + "/secrets.json";
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    ASSERT_TRUE(testsupport::writeFile(path, c.bytes));

    FileSecretStore store(folder);
    std::string value = "untouched";
    EXPECT_FALSE(store.read("Token", &value));
    EXPECT_EQ(value, "untouched");
    EXPECT_TRUE(exists(path + ".bad"));
    EXPECT_EQ(testsupport::readFile(path + ".bad"), c.bytes);

    ASSERT_TRUE(store.write("Token", "aabb"));
    FileSecretStore again(folder);
    ASSERT_TRUE(again.read("Token", &value));
    EXPECT_EQ(value, "aabb");
    EXPECT_FALSE(again.read("42-7", &value));
  }
}

TEST_F(FileSecretStoreTest, AFileThatCannotBeReadIsNeverReplaced) {
  // A folder where the file should be: opening works, reading fails.
  ASSERT_EQ(mkdir(folder().c_str(), 0700), 0);
  ASSERT_EQ(mkdir(file().c_str(), 0700), 0);
  FileSecretStore store(folder());
  std::string value;
  EXPECT_FALSE(store.read("Token", &value));
  EXPECT_FALSE(store.write("Token", "aabb"));
  EXPECT_FALSE(store.erase("Token"));
  struct stat st;
  ASSERT_EQ(stat(file().c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_FALSE(exists(file() + ".bad"));
}

TEST_F(FileSecretStoreTest, WithoutAFolderOfItsOwnItFollowsTheWritablePath) {
  testsupport::WritableHome home;
  FileSecretStore store;
  EXPECT_EQ(store.filePath(), cocos2d::FileUtils::getInstance()->getWritablePath() + "secrets/secrets.json");
  ASSERT_TRUE(store.write("Token", "00ff"));
  EXPECT_TRUE(exists(store.filePath()));
}

TEST_F(FileSecretStoreTest, ConcurrentWritersLoseNoUpdateAndReadersSeeWholeValues) {
  FileSecretStore store(folder());
  constexpr int kWriters = 4;
  constexpr int kRounds = 25;
  const std::string longValue(3000, 'k');
  std::vector<std::thread> threads;
  std::atomic<int> tornReads{0};
  for (int w = 0; w < kWriters; ++w) {
    threads.emplace_back([&, w] {
      std::string name = "42-" + std::to_string(w);
      for (int i = 0; i < kRounds; ++i) {
        store.write(name, longValue + std::to_string(i));
      }
    });
  }
  threads.emplace_back([&] {
    std::string value;
    for (int i = 0; i < kWriters * kRounds; ++i) {
      if (store.read("42-0", &value) && value.compare(0, longValue.size(), longValue) != 0) ++tornReads;
    }
  });
  for (std::thread& t : threads) t.join();

  EXPECT_EQ(tornReads.load(), 0);
  FileSecretStore again(folder());
  for (int w = 0; w < kWriters; ++w) {
    std::string value;
    ASSERT_TRUE(again.read("42-" + std::to_string(w), &value)) << w;
    EXPECT_EQ(value, longValue + std::to_string(kRounds - 1)) << w;
  }
}

}  // namespace
