// The local store's Google Drive mode against the Drive stand-in over
// verified TLS: folder, upload and report, refused tokens, a vanished
// folder, the bounded queue and the quota cleanup.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include <json/value.h>

#include "core/base/JsonText.h"
#include "core/media/StreamHeader.h"
#include "devicehost/DeviceHostFixture.h"
#include "devicehost/cloud/DriveClient.h"
#include "devicehost/cloud/DriveUploadQueue.h"
#include "devicehost/cloud/FolderListing.h"
#include "devicehost/record/LocalStorage.h"
#include "support/CloudStoreProcess.h"
#include "support/TempDir.h"

namespace {

using testsupport::CloudStoreProcess;
using testsupport::TempDir;
// The queue sends this frame with the id of the folder it uploads into, once for each folder it
// makes.
constexpr int kFolderCmd = 138;
// The request for new tokens; its body is an empty JSON object.
constexpr int kTokensCmd = 140;

struct DriveRig {
  TempDir dir;
  CloudStoreProcess store;
  std::vector<std::pair<int, std::string>> frames;
  std::unique_ptr<DriveUploadQueue> queue;

  DriveRig() {
    if (!store.start(dir.path())) return;
    DriveUploadQueue::Hooks h;
    // The hook holds this rig's address, so a rig must stay where it was built and not be copied
    // or moved.
    h.sendFrame = [this](int cmd, const std::string& body) { frames.emplace_back(cmd, body); };
    h.host = store.driveHost();
    h.http.caFile = store.caFile();
    queue = std::make_unique<DriveUploadQueue>(h);
    queue->setMode(true, false);
    queue->setRefreshToken("refresh");
    queue->setAccessToken(CloudStoreProcess::kDriveToken);
  }

  // Writes a real file to disk, since the queue reads and removes it by path. The camera id and
  // both times come back in the report, where the first test compares them.
  DriveUploadItem file(const std::string& name, const std::string& bytes) {
    DriveUploadItem item;
    item.path = dir.file(name);
    item.fileName = name;
    item.cameraId = 42;
    item.startTime = 1000;
    item.endTime = 61000;
    testsupport::writeFile(item.path, bytes);
    return item;
  }

  int count(int cmd) const {
    int n = 0;
    for (const auto& f : frames) n += f.first == cmd;
    return n;
  }
};

TEST(DriveUploadTest, RecordingsGoIntoTheFolderAndAreReported) {
  DriveRig rig;
  ASSERT_TRUE(rig.queue);
  DriveUploadItem item = rig.file("42_1700000000.fm", std::string(5000, 'd'));
  ASSERT_TRUE(rig.queue->enqueue(item));
  EXPECT_TRUE(rig.queue->uploadNext());
  ASSERT_EQ(rig.count(kFolderCmd), 1);
  // The folder frame is the first one sent, ahead of the saved report, which is read below as the
  // last.
  EXPECT_EQ(stringToJson(rig.frames[0].second)["folderId"].asString(), rig.queue->folderId());
  ASSERT_EQ(rig.count(kSavedCmd), 1);
  Json::Value report = stringToJson(rig.frames.back().second);
  EXPECT_EQ(report["storageType"].asString(), "googleDrive");
  EXPECT_EQ(report["protocol"].asString(), "https");
  EXPECT_EQ(report["cameraId"].asInt(), 42);
  EXPECT_EQ(report["startTime"].asInt64(), 1000);
  EXPECT_EQ(report["endTime"].asInt64(), 61000);
  // rfind with position 0 is a prefix test: the report carries a name beginning with file-, not
  // the local name 42_1700000000.fm.
  EXPECT_EQ(report["fileName"].asString().rfind("file-", 0), 0u);
  EXPECT_EQ(testsupport::readFile(rig.dir.path() + "/objects/drive/42_1700000000.fm"), std::string(5000, 'd'));
  // The local copy goes once the upload has succeeded.
  EXPECT_FALSE(pathExists(item.path));
  EXPECT_EQ(rig.queue->queued(), 0u);
}

TEST(DriveUploadTest, RefusedOrMissingTokensAskTheServerAgain) {
  struct Case {
    const char* name;
    const char* accessToken;
  } cases[] = {{"no access token", ""}, {"a token Drive refuses", "stale-token"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DriveRig rig;
    ASSERT_TRUE(rig.queue);
    rig.queue->setAccessToken(c.accessToken);
    rig.queue->enqueue(rig.file("42_1.fm", "x"));
    rig.queue->uploadNext();
    EXPECT_EQ(rig.count(kTokensCmd), 1);
    EXPECT_EQ(rig.frames.back().second, "{}");
    // Both tokens are gone: nothing more happens until new ones come.
    EXPECT_FALSE(rig.queue->uploadNext());
    // The count is still 1, so a queue without tokens does not repeat its request on each call,
    // and the file stays queued.
    EXPECT_EQ(rig.count(kTokensCmd), 1);
    EXPECT_EQ(rig.queue->queued(), 1u);
  }
}

TEST(DriveUploadTest, AVanishedFolderIsMadeAgain) {
  DriveRig rig;
  ASSERT_TRUE(rig.queue);
  rig.queue->enqueue(rig.file("42_1.fm", "one"));
  ASSERT_TRUE(rig.queue->uploadNext());
  const std::string first = rig.queue->folderId();
  rig.store.forgetDriveFolders();
  rig.queue->enqueue(rig.file("42_2.fm", "two"));
  // True here does not mean the file was stored: it is still queued afterwards, and the next call
  // makes a new folder and uploads it.
  EXPECT_TRUE(rig.queue->uploadNext());  // 404: the folder id is dropped
  EXPECT_TRUE(rig.queue->folderId().empty());
  EXPECT_EQ(rig.queue->queued(), 1u);
  EXPECT_TRUE(rig.queue->uploadNext());
  EXPECT_EQ(rig.count(kFolderCmd), 2);
  EXPECT_NE(rig.queue->folderId(), first);
  EXPECT_EQ(rig.count(kSavedCmd), 2);
}

TEST(DriveUploadTest, TheQueueHoldsTenFiles) {
  DriveRig rig;
  ASSERT_TRUE(rig.queue);
  for (int i = 0; i < 10; ++i) EXPECT_TRUE(rig.queue->enqueue(rig.file("42_" + std::to_string(i) + ".fm", "q")));
  DriveUploadItem eleventh = rig.file("42_10.fm", "q");
  EXPECT_FALSE(rig.queue->enqueue(eleventh));
  // A refused file is also removed from disk, so a caller must not expect to keep it after enqueue
  // returns false.
  EXPECT_FALSE(pathExists(eleventh.path));
  EXPECT_EQ(rig.queue->queued(), 10u);
}

TEST(DriveUploadTest, ShortQuotaDeletesTheOldestTwentyFiles) {
  DriveRig rig;
  ASSERT_TRUE(rig.queue);
  for (int i = 0; i < 25; ++i) {
    rig.queue->enqueue(rig.file("42_" + std::to_string(i) + ".fm", "z"));
    // Each file is uploaded before the next is queued, because 25 waiting files would exceed the
    // queue's limit of ten.
    ASSERT_TRUE(rig.queue->uploadNext());
  }
  // 900 MiB free.
  rig.store.setDriveQuota(1000LL << 20, 100LL << 20);
  // Cleanup takes two steps: the first only picks the files to delete, and the second deletes them
  // and empties the list.
  rig.queue->cleanupStep();
  std::vector<std::string> doomed = rig.queue->pendingDeletions();
  ASSERT_EQ(doomed.size(), 20u);
  rig.queue->cleanupStep();
  EXPECT_TRUE(rig.queue->pendingDeletions().empty());
  int deleted = 0;
  for (const std::string& line : rig.store.storedEntries()) deleted += stringToJson(line)["store"] == "drive-deleted";
  EXPECT_EQ(deleted, 20);
}

TEST(DriveUploadTest, MetadataIsJsonWhateverTheFolderIdHolds) {
  // The quote and the trailing backslash would each break the JSON string if the folder id were
  // pasted in unescaped.
  const std::string body = DriveClient::multipartBody("42_1.fm", "fo\"lder\\", "DATA");
  // The first blank line ends the headers of the metadata part; the 4 skips its two CR LF pairs.
  size_t from = body.find("\r\n\r\n") + 4;
  Json::Value meta = stringToJson(body.substr(from, body.find("\r\n\r\n", from) - from));
  EXPECT_EQ(meta["title"].asString(), "42_1.fm");
  EXPECT_EQ(meta["parents"][0]["id"].asString(), "fo\"lder\\");
  // 21 characters: 4 for DATA, 2 for the line break and 15 for the closing boundary with its
  // dashes. A different boundary changes this number.
  EXPECT_EQ(body.substr(body.size() - 21), "DATA\r\n--foo_bar_baz--");
  EXPECT_EQ(DriveClient::baseName("a/b/42_1.fm"), "42_1.fm");
  EXPECT_EQ(DriveClient::baseName("42_1.fm"), "42_1.fm");
}

TEST(DriveUploadTest, ShortRecordingsAreDeletedInDriveMode) {
  TempDir home;
  LocalStorage store(home.path() + "/");
  store.init("server-key-16byt", "camera-key-16byt");
  store.setDriveMode(true, false);
  t_VideoHeader header = StreamHeader::cameraHeader(160, 120);
  ASSERT_TRUE(store.startRecording(42, header, ""));
  ASSERT_TRUE(store.savePacket(42, true, 1000, std::string(32, 'k')));
  // The packets span 10,899 - 1,000 = 9,899 ms, which is the length the recording is judged by.
  ASSERT_TRUE(store.savePacket(42, true, 10'899, std::string(32, 'k')));
  // Finished at 9.9 s: deleted, not queued.
  EXPECT_FALSE(store.finishRecording(42, true));
  EXPECT_EQ(store.drive().queued(), 0u);
  // Both folders are checked, so the recording was neither left in the cache nor moved to where
  // Drive files wait.
  EXPECT_TRUE(scanFolder(store.cacheFolder(), 0, true).entries.empty());
  EXPECT_TRUE(scanFolder(store.driveFolder(), 0, true).entries.empty());
}

}  // namespace
