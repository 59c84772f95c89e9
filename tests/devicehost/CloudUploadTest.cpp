// Segment uploads against the cloud-store stand-in over verified TLS: S3
// PUTs whose Signature Version 4 botocore checks, B2 POSTs with their SHA-1,
// the reports that follow, and the faults after which a segment must stay
// in the spool until a later attempt stores it.
#include <gtest/gtest.h>

#include <atomic>

#include <map>
#include <string>
#include <vector>

#include <json/value.h>

#include "core/base/JsonText.h"
#include "core/base/FileAccess.h"
#include "devicehost/DeviceHostFixture.h"
#include "devicehost/cloud/CloudUploader.h"
#include "devicehost/cloud/DriveUploadQueue.h"
#include "devicehost/cloud/FolderListing.h"
#include "devicehost/cloud/S3Signer.h"
#include "devicehost/cloud/UploadSpool.h"
#include "support/CloudStoreProcess.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace {

using testsupport::CloudStoreProcess;
using testsupport::TempDir;
// Recording types as the recordingType hook returns them to CloudUploader. The type picks the
// store on each step, and a type outside these three, such as the 1 used further down, leaves
// segments in the spool.
constexpr int kS3 = 2;
constexpr int kB2 = 3;
constexpr int kDrive = 4;
// Command numbers of the frames the Drive queue sends through its sendFrame hook: 138 tells the
// server about the folder, 140 asks it for tokens. The tests count them with Sent::driveCount.
constexpr int kDriveFolderCmd = 138;
constexpr int kDriveTokensCmd = 140;

// botocore's canonical request and signature for the same PUT.
std::pair<std::string, std::string> botocoreSigns(const TempDir& dir, const S3Signer::Request& r) {
  // The inputs travel in a JSON file and not on the command line, so keys with spaces, plus signs
  // or UTF-8 need no shell quoting.
  Json::Value in;
  in["host"] = r.host;
  in["key"] = r.key;
  in["date"] = r.amzDate;
  in["hash"] = r.payloadHash;
  in["length"] = std::to_string(r.contentLength);
  // The storage class comes from S3Signer itself, so the comparison cannot show a wrong choice of
  // class. The STANDARD_IA check at the end of the signer test covers that.
  in["class"] = S3Signer::storageClass(r.key);
  in["id"] = r.accessKeyId;
  in["secret"] = r.secretKey;
  in["region"] = r.region;
  testsupport::writeFile(dir.file("in.json"), jsonToString(in));
  // The script sets the timestamp by hand and calls the signing steps one by one, because
  // botocore's usual add_auth would stamp the current time and the signature would then differ on
  // each run. Slash and tilde stay unescaped in the path, as S3 expects.
  testsupport::writeFile(dir.file("sign.py"), R"(
import json, sys, urllib.parse
from botocore.auth import S3SigV4Auth
from botocore.awsrequest import AWSRequest
from botocore.credentials import Credentials
a = json.load(open(sys.argv[1]))
headers = {"content-length": a["length"], "content-type": "application/octet-stream", "host": a["host"],
           "x-amz-acl": "public-read", "x-amz-content-sha256": a["hash"], "x-amz-date": a["date"],
           "x-amz-storage-class": a["class"]}
url = "https://%s/%s" % (a["host"], urllib.parse.quote(a["key"], safe="/~"))
req = AWSRequest(method="PUT", url=url, headers=headers)
req.context["timestamp"] = a["date"]
auth = S3SigV4Auth(Credentials(a["id"], a["secret"]), "s3", a["region"])
cr = auth.canonical_request(req)
print(json.dumps({"canonical": cr, "signature": auth.signature(auth.string_to_sign(req, cr), req)}))
)");
  std::string out;
  // EXPECT and not ASSERT, since gtest's ASSERT macros only compile in functions that return void.
  // If the script fails, the caller goes on to compare whatever could be read from its output.
  EXPECT_EQ(testsupport::runCommand(testsupport::python3() + " " + dir.file("sign.py") + " " + dir.file("in.json"), &out), 0);
  Json::Value v = stringToJson(out);
  return {v["canonical"].asString(), v["signature"].asString()};
}

TEST(S3SignerTest, CanonicalRequestAndSignatureMatchBotocore) {
  TempDir dir;
  const std::string body = "0123456789";
  // The keys go from plain to awkward. With slash and tilde kept, a space must become %20, a plus
  // %2B, an equals sign %3D and the two UTF-8 bytes %C3%BC. The letter after \xbc must not be a
  // hex digit, or the compiler would read it as part of the escape.
  for (const std::string& key : {std::string("30d/ada-uploader/42_1700000000000.fm"),
                                 std::string("4h/ada uploader+x/42_1.fm"), std::string("1d/\xc3\xbcser=~/42_1.fm")}) {
    SCOPED_TRACE(key);
    S3Signer::Request r;
    r.accessKeyId = "AKIDEXAMPLE";
    r.secretKey = "wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY";
    r.region = "eu-west-1";
    r.host = "fixture-bucket.s3.eu-west-1.amazonaws.com";
    r.key = key;
    // A fixed time keeps the signature the same on each run. The argument is in seconds, unlike
    // the millisecond times in CloudSegment.
    r.amzDate = S3Signer::amzTimestamp(1'700'000'000);
    r.payloadHash = S3Signer::sha256Hex(body);
    r.contentLength = body.size();
    auto [canonical, signature] = botocoreSigns(dir, r);
    EXPECT_EQ(S3Signer::canonicalRequest(r), canonical);
    EXPECT_EQ(S3Signer::signature(r), signature);
  }
  // This request has no host or credentials, because only the layout of the canonical text is
  // looked at here and nothing is signed.
  S3Signer::Request r;
  r.key = "30d/u/42_1.fm";
  r.contentLength = 10;
  std::string canonical = S3Signer::canonicalRequest(r);
  // The first blank line in the canonical request is the empty query string, as in
  // "PUT\n/30d/u/42_1.fm\n\ncontent-length:10\n", so the header block starts two characters after
  // it.
  std::string headers = canonical.substr(canonical.find("\n\n") + 2);
  EXPECT_EQ(headers.rfind("content-length:10\n", 0), 0u);
  // A second blank line ends the header block. Headers are sorted by name, which puts
  // x-amz-storage-class last, and a 30d key must give STANDARD_IA.
  headers = headers.substr(0, headers.find("\n\n"));
  EXPECT_EQ(headers.substr(headers.rfind('\n') + 1), "x-amz-storage-class:STANDARD_IA");
  EXPECT_EQ(S3Signer::amzTimestamp(1'700'000'000), "20231114T221320Z");
}

// What the uploader and the Drive queue passed to their hooks, kept for the tests to inspect.
// b2Requests also serves as the id of the latest B2 credential request.
struct Sent {
  std::vector<std::string> reports;
  std::vector<std::string> errors;
  int b2Requests = 0;
  int s3Requests = 0;
  // What the Drive side sent the server: (command, body).
  std::vector<std::pair<int, std::string>> driveFrames;
  int driveCount(int cmd) const {
    int n = 0;
    for (const auto& f : driveFrames) n += f.first == cmd;
    return n;
  }
};

// A test store process, a spool, a Drive queue and an uploader wired together. Nothing is uploaded
// until a test calls uploader->step(), so each round's outcome can be checked in turn. The hooks
// capture this, so a rig must stay where it was built. Members are destroyed in reverse order, so
// the uploader goes before the queue, spool and store it works with.
struct UploadRig {
  TempDir dir;
  CloudStoreProcess store;
  std::unique_ptr<UploadSpool> spool;
  std::unique_ptr<DriveUploadQueue> drive;
  std::unique_ptr<CloudUploader> uploader;
  Sent sent;
  int type = kS3;
  // The uploader's clock runs this far ahead of the wall clock.
  std::atomic<int64_t> clockAheadMs{0};
  CloudUploader::S3Account account{CloudStoreProcess::kKeyId, CloudStoreProcess::kSecret, "ada uploader+1",
                                   CloudStoreProcess::kBucket, CloudStoreProcess::kRegion};

  explicit UploadRig(int recordingType, long stallSeconds = 60) : type(recordingType) {
    // A constructor cannot return a failure, so a store that does not start leaves uploader null.
    // Tests must assert ready() before they touch spool, drive or uploader.
    if (!store.start(dir.path())) return;
    spool = std::make_unique<UploadSpool>(dir.file("spool"));
    CloudUploader::Hooks h;
    // The clock follows real time in whole seconds. A test skips a waiting period by raising
    // clockAheadMs instead of sleeping.
    h.nowMs = [this] { return static_cast<int64_t>(time(nullptr)) * 1000 + clockAheadMs.load(); };
    h.recordingType = [this] { return type; };
    // The account is read through the hook and not copied at construction, so a test can change
    // rig.account between two steps and the next upload signs with the new values.
    h.s3Account = [this] { return account; };
    // The returned count is the request id that the answer must carry: 1 for the first request, 2
    // for the second. setB2UploadInfo compares against it.
    h.requestB2 = [this](int) { return ++sent.b2Requests; };
    h.requestS3 = [this](int) { ++sent.s3Requests; };
    h.sendReport = [this](const std::string& json) { sent.reports.push_back(json); };
    h.sendError = [this](const std::string& text) { sent.errors.push_back(text); };
    DriveUploadQueue::Hooks d;
    d.sendFrame = [this](int cmd, const std::string& body) { sent.driveFrames.emplace_back(cmd, body); };
    d.host = store.driveHost();
    d.http.caFile = store.caFile();
    drive = std::make_unique<DriveUploadQueue>(d);
    // The queue is handed out as a raw pointer while the rig keeps ownership.
    h.drive = [this] { return drive.get(); };
    CloudUploader::Endpoints e;
    // The host hook ignores its argument, so S3 uploads use the one test endpoint whatever the
    // account says.
    e.s3Host = [](const std::string&) { return std::string(CloudStoreProcess::kS3Endpoint); };
    // No upload goes to this host. It only turns up as the bucket in B2 reports.
    e.b2DownloadHost = "f001.example.test";
    e.http.caFile = store.caFile();
    e.http.connectTo = store.connectTo();
    e.http.stallSeconds = stallSeconds;
    uploader = std::make_unique<CloudUploader>(kCamera, spool.get(), h, e);
  }
  bool ready() const { return uploader != nullptr; }

  // Takes one round to make the uploader ask, then answers under the latest request id. If a
  // request is already waiting for its answer, the step sends no second one and the answer still
  // matches.
  void giveB2Credentials() {
    uploader->step();  // asks with 176
    uploader->setB2UploadInfo(sent.b2Requests, store.b2UploadUrl(), CloudStoreProcess::kB2Token);
  }

  // Queues a segment with fixed times whatever its name says: one minute long, expiring 86,400,000
  // ms, a day, after it starts. The copy returned is for the caller's comparisons.
  CloudSegment push(const std::string& name, const std::string& bytes) {
    CloudSegment s;
    s.cameraId = kCamera;
    s.objectName = name;
    s.createdTime = 1'700'000'000'000;
    s.startTime = 1'700'000'000'000;
    s.endTime = 1'700'000'060'000;
    s.eventTime = 0;
    s.expiry = 1'700'086'400'000;
    s.bytes = bytes;
    EXPECT_TRUE(spool->push(s));
    return s;
  }
};

// The same segment name goes to both stores. S3 puts the account's user name after the first
// folder, so 30d/42_… becomes 30d/ada uploader+1/42_…, while B2 keeps the name as it is.
TEST(CloudUploadTest, SegmentsReachEachStoreAndAreReported) {
  struct Case {
    int type;
    const char* storedName;  // where the object lands
    const char* storageType;
  } cases[] = {
      {kS3, "30d/ada uploader+1/42_1700000000000.fm", "S3Local"},
      {kB2, "30d/42_1700000000000.fm", "B2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.storageType);
    UploadRig rig(c.type);
    ASSERT_TRUE(rig.ready());
    // B2 needs its upload address and token before the segment can go, so they are given first and
    // the single step below can be expected to store it.
    if (c.type == kB2) rig.giveB2Credentials();
    const std::string bytes = std::string(708, 'h') + std::string(5000, 'b');
    rig.push("30d/42_1700000000000.fm", bytes);
    EXPECT_EQ(rig.uploader->step(), CloudUploader::Outcome::kStored);
    EXPECT_TRUE(rig.spool->empty());
    const std::string stored = c.type == kS3 ? rig.store.s3Object(c.storedName) : rig.store.b2Object(c.storedName);
    // Comparing inside EXPECT_TRUE makes a failure print the stored size and not 5,708 bytes of
    // filler.
    EXPECT_TRUE(stored == bytes) << stored.size() << " bytes stored";
    ASSERT_EQ(rig.sent.reports.size(), 1u);
    Json::Value report = stringToJson(rig.sent.reports[0]);
    EXPECT_EQ(report["cameraId"].asInt(), kCamera);
    EXPECT_EQ(report["storageType"].asString(), c.storageType);
    EXPECT_EQ(report["startTime"].asInt64(), 1'700'000'000'000);
    EXPECT_EQ(report["endTime"].asInt64(), 1'700'000'060'000);
    EXPECT_EQ(report["expired_time"].asInt64(), 1'700'086'400'000);
    EXPECT_EQ(report["size"].asInt(), static_cast<int>(bytes.size()));
    // The two stores name an object differently in the report: S3 by its key and bucket, B2 by the
    // file id it assigned, which starts with 4_z, and the download host.
    if (c.type == kS3) {
      EXPECT_EQ(report["fileName"].asString(), c.storedName);
      EXPECT_EQ(report["bucket"].asString(), CloudStoreProcess::kBucket);
      ASSERT_EQ(rig.store.storedEntries().size(), 1u);
      Json::Value entry = stringToJson(rig.store.storedEntries()[0]);
      EXPECT_EQ(entry["storageClass"].asString(), "STANDARD_IA");
      EXPECT_EQ(entry["acl"].asString(), "public-read");
    } else {
      EXPECT_EQ(report["fileName"].asString().rfind("4_z", 0), 0u);
      EXPECT_EQ(report["bucket"].asString(), "f001.example.test");
    }
    EXPECT_TRUE(rig.sent.errors.empty());
  }
}

// With a Drive account the report leaves through the queue's frames, not through the sendReport
// hook, and the object is stored under its bare file name without the 30d/ part.
TEST(CloudUploadTest, DriveAccountsStoreSegmentsInTheDriveFolder) {
  UploadRig rig(kDrive);
  ASSERT_TRUE(rig.ready());
  rig.drive->setAccessToken(CloudStoreProcess::kDriveToken);
  const std::string bytes = std::string(708, 'h') + std::string(3000, 'g');
  rig.push("30d/42_1700000000000.fm", bytes);
  EXPECT_EQ(rig.uploader->step(), CloudUploader::Outcome::kStored);
  EXPECT_TRUE(rig.spool->empty());
  EXPECT_TRUE(rig.store.storedEntries().size() == 1u);
  EXPECT_EQ(testsupport::readFile(rig.dir.path() + "/objects/drive/42_1700000000000.fm"), bytes);
  // The folder made for it is told to the server, then the file.
  ASSERT_EQ(rig.sent.driveFrames.size(), 2u);
  // The order matters: the server hears of the folder before it hears of a file inside it.
  EXPECT_EQ(rig.sent.driveFrames[0].first, kDriveFolderCmd);
  EXPECT_EQ(stringToJson(rig.sent.driveFrames[0].second)["folderId"].asString(), rig.drive->folderId());
  EXPECT_EQ(rig.sent.driveFrames[1].first, kSavedCmd);
  Json::Value report = stringToJson(rig.sent.driveFrames[1].second);
  EXPECT_EQ(report["storageType"].asString(), "googleDrive");
  EXPECT_EQ(report["cameraId"].asInt(), kCamera);
  EXPECT_EQ(report["startTime"].asInt64(), 1'700'000'000'000);
  EXPECT_EQ(report["endTime"].asInt64(), 1'700'000'060'000);
  // Drive files are reported by the id Drive gave them, not by name, so the value is compared with
  // the id in the store's own record.
  EXPECT_EQ(report["fileName"].asString(), stringToJson(rig.store.storedEntries()[0])["fileId"].asString());
  EXPECT_TRUE(rig.sent.reports.empty());
  EXPECT_EQ(rig.sent.b2Requests + rig.sent.s3Requests, 0);
}

// Each case starts from a different obstacle and ends the same way: the segment stays in the
// spool, then a good token lets the next step store it.
TEST(CloudUploadTest, DriveSegmentsWaitForTokensAndOutlastRefusals) {
  struct Case {
    const char* name;
    const char* token;        // the access token the store first sees
    bool forgetFolder;        // the Drive folder vanished after the first upload
    int tokenRequests;        // 140s sent before the upload succeeds
  } cases[] = {
      {"no token yet", "", false, 1},
      {"a token Drive refuses", "stale-token", false, 1},
      {"the folder is gone", CloudStoreProcess::kDriveToken, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UploadRig rig(kDrive);
    ASSERT_TRUE(rig.ready());
    rig.drive->setAccessToken(CloudStoreProcess::kDriveToken);
    // A first upload makes the queue create and remember its folder. Only then does forgetting it
    // in the store leave the queue with a folder id that no longer works.
    if (c.forgetFolder) {
      rig.push("1d/42_1.fm", "first");
      ASSERT_EQ(rig.uploader->step(), CloudUploader::Outcome::kStored);
      rig.store.forgetDriveFolders();
    }
    rig.drive->setAccessToken(c.token);
    rig.push("1d/42_1700000000000.fm", std::string(2000, 'w'));
    CloudUploader::Outcome first = rig.uploader->step();
    if (*c.token == '\0') {
      // Nothing asked at once: the server pushes tokens; after 15 s of
      // waiting (150 rounds) they are asked for once.
      EXPECT_EQ(first, CloudUploader::Outcome::kIdle);
      EXPECT_EQ(rig.sent.driveCount(kDriveTokensCmd), 0);
      // These rounds run back to back without sleeping, so the wait is counted in steps and not by
      // the clock: 150 rounds for 15 s is 100 ms a round.
      for (int i = 0; i < 150; ++i) rig.uploader->step();
    } else {
      EXPECT_EQ(first, CloudUploader::Outcome::kFailed);
    }
    EXPECT_EQ(rig.spool->count(), 1);
    // A refused token is asked for again at once, without the long wait. A missing folder is not a
    // token problem, so it must cause no token request.
    EXPECT_EQ(rig.sent.driveCount(kDriveTokensCmd), c.tokenRequests);
    rig.drive->setAccessToken(CloudStoreProcess::kDriveToken);
    EXPECT_EQ(rig.uploader->step(), CloudUploader::Outcome::kStored);
    EXPECT_TRUE(rig.spool->empty());
    EXPECT_EQ(testsupport::readFile(rig.dir.path() + "/objects/drive/42_1700000000000.fm"), std::string(2000, 'w'));
    // The vanished-folder case saved an extra segment before its folder was lost, hence two saved
    // frames there and one elsewhere.
    EXPECT_EQ(rig.sent.driveCount(kSavedCmd), c.forgetFolder ? 2 : 1);
  }
}

// These faults may pass by themselves, so the segment stays at the head of the spool and the very
// next step tries it again. An error text without a number after "code :" means that no HTTP
// status arrived, as with drop and stall.
TEST(CloudUploadTest, FaultsKeepTheSegmentUntilARetryStoresIt) {
  struct Case {
    int type;
    const char* fault;
    const char* error;  // the error frame after the failed attempt ("" = none)
  } cases[] = {
      {kS3, "refuse", "S3 file Upload failed\xCAUpload error code :503 cameraId:42"},
      {kS3, "drop", "S3 file Upload failed\xCAUpload error code : cameraId:42"},
      {kS3, "stall", "S3 file Upload failed\xCAUpload error code : cameraId:42"},
      {kS3, "reject429", "S3 file Upload failed\xCAUpload error code :429 cameraId:42"},
      {kB2, "refuse", "B2 file Upload failed\xCAUpload error code :503 cameraId:42"},
      {kB2, "reject408", "B2 file Upload failed\xCAUpload error code :408 cameraId:42"},
      {kB2, "drop", "B2 file Upload failed\xCAUpload error code : cameraId:42"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type == kS3 ? "S3 " : "B2 ") + c.fault);
    // One second of stall time instead of the default 60 keeps the stall case short.
    UploadRig rig(c.type, 1);
    ASSERT_TRUE(rig.ready());
    if (c.type == kB2) rig.giveB2Credentials();
    rig.push("1d/42_1700000000000.fm", std::string(300'000, 's'));
    // The fault covers one request only, which is why the second step below succeeds with nothing
    // else changed.
    rig.store.setFault(c.fault, 1);
    EXPECT_EQ(rig.uploader->step(), CloudUploader::Outcome::kFailed);
    EXPECT_EQ(rig.spool->count(), 1);
    EXPECT_TRUE(rig.sent.reports.empty());
    if (*c.error) {
      ASSERT_EQ(rig.sent.errors.size(), 1u);
      EXPECT_EQ(rig.sent.errors[0], c.error);
    }
    EXPECT_EQ(rig.uploader->step(), CloudUploader::Outcome::kStored);
    EXPECT_TRUE(rig.spool->empty());
    EXPECT_EQ(rig.sent.reports.size(), 1u);
  }
}

// A refusal no retry at once mends does not hold up the camera's later
// segments: the refused one is set aside, said once, and the next one is
// stored right after. Set aside is not lost: once nothing waits it is
// offered again, and refused again it stays, not said again, until its
// next try a minute later, which the store takes.
TEST(CloudUploadTest, RefusedSegmentsAreSetAsideAndOfferedAgainLater) {
  // Each text says "refused code" where the passing faults above say "error code". A 200 reply
  // without an ETag belongs here too, since the uploader has no id to show that the object was
  // stored.
  struct Case {
    int type;
    const char* fault;
    const char* error;
  } cases[] = {
      {kS3, "reject400", "S3 file Upload failed\xCAUpload refused code :400 cameraId:42"},
      {kS3, "reject413", "S3 file Upload failed\xCAUpload refused code :413 cameraId:42"},
      {kS3, "no-etag", "S3 file Upload failed\xCAUpload refused code :200 without an id cameraId:42"},
      {kB2, "reject400", "B2 file Upload failed\xCAUpload refused code :400 cameraId:42"},
      {kB2, "reject413", "B2 file Upload failed\xCAUpload refused code :413 cameraId:42"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type == kS3 ? "S3 " : "B2 ") + c.fault);
    UploadRig rig(c.type, 1);
    ASSERT_TRUE(rig.ready());
    if (c.type == kB2) rig.giveB2Credentials();
    // The two segments differ in size and filler, so the bytes found later in the aside folder can
    // only be those of the refused one.
    const std::string refused(300'000, 'r');
    rig.push("1d/42_1700000000000.fm", refused);
    rig.push("1d/42_1700000060000.fm", std::string(2000, 'n'));
    rig.store.setFault(c.fault, 1);
    EXPECT_EQ(rig.uploader->step(), CloudUploader::Outcome::kSetAside);
    ASSERT_EQ(rig.sent.errors.size(), 1u);
    EXPECT_EQ(rig.sent.errors[0], c.error);
    // The one left is the second segment: setting a segment aside takes it out of the spool's
    // count.
    EXPECT_EQ(rig.spool->count(), 1);
    // The next segment is not held up.
    EXPECT_EQ(rig.uploader->step(), CloudUploader::Outcome::kStored);
    EXPECT_TRUE(rig.spool->empty());
    // Only the last entry is examined, so the check does not depend on whether the refused attempt
    // left an entry of its own.
    std::vector<std::string> stored = rig.store.storedEntries();
    ASSERT_FALSE(stored.empty());
    EXPECT_NE(stored.back().find("42_1700000060000"), std::string::npos);
    // Nothing waits: the one set aside is offered again, refused again,
    // and kept without a second report.
    rig.store.setFault(c.fault, 1);
    EXPECT_EQ(rig.uploader->step(), CloudUploader::Outcome::kSetAside);
    // The second refusal started the retry pause and the clock has not moved, so there is nothing
    // to do in this round.
    EXPECT_EQ(rig.uploader->step(), CloudUploader::Outcome::kIdle);
    EXPECT_EQ(rig.sent.errors.size(), 1u);
    EXPECT_EQ(rig.sent.reports.size(), 1u);
    // The refused bytes are still on this PC.
    std::string keptBytes;
    // The folder can hold other files besides the segment, so only names ending in .fm are read.
    // The size check comes first because size() - 3 is unsigned and would wrap round for shorter
    // names.
    for (const FolderEntry& e : scanFolder(rig.spool->asideFolder(), 0, true).entries) {
      if (e.fileName.size() > 3 && e.fileName.compare(e.fileName.size() - 3, 3, ".fm") == 0) {
        keptBytes = readLocalFile(e.fullPath);
      }
    }
    EXPECT_EQ(keptBytes, refused);
    // Its next try, a minute on: taken and reported, and it leaves.
    rig.clockAheadMs += SpoolAside::kFirstRetryPauseMs;
    // No fault is set this time, so the store accepts the segment and the second report is sent.
    // The error count stays at one over all three attempts.
    EXPECT_EQ(rig.uploader->step(), CloudUploader::Outcome::kStored);
    EXPECT_EQ(rig.sent.reports.size(), 2u);
    EXPECT_EQ(rig.sent.errors.size(), 1u);
    // The folder must end up with no entries at all, so anything kept beside the segment has to go
    // with it.
    EXPECT_TRUE(scanFolder(rig.spool->asideFolder(), 0, true).entries.empty());
    EXPECT_EQ(rig.uploader->step(), CloudUploader::Outcome::kIdle);
  }
}

// The first list means the request itself is at fault and repeating it cannot help. The second
// covers missing replies (0), credentials, timeouts, rate limits and server trouble. 200 is in the
// second list although a 200 without an id is set aside, so that case is decided outside this
// function.
TEST(CloudUploadTest, OnlyRequestFaultsAreRefusalsForGood) {
  for (long status : {400L, 405L, 411L, 413L, 414L, 415L, 422L}) {
    EXPECT_TRUE(CloudUploader::isPermanentRefusal(status)) << status;
  }
  for (long status : {0L, 200L, 401L, 403L, 404L, 408L, 429L, 500L, 503L}) {
    EXPECT_FALSE(CloudUploader::isPermanentRefusal(status)) << status;
  }
}

// HTTP header names are case-insensitive, so a lower-case etag must not be mistaken for the
// missing one that gets a segment set aside.
TEST(CloudUploadTest, LowerCaseEtagCountsAsStored) {
  UploadRig rig(kS3);
  ASSERT_TRUE(rig.ready());
  rig.push("1d/42_1700000000000.fm", std::string(1000, 'e'));
  rig.store.setFault("etag-lower", 1);
  EXPECT_EQ(rig.uploader->step(), CloudUploader::Outcome::kStored);
  EXPECT_EQ(rig.sent.reports.size(), 1u);
}

// Bad credentials are the account's fault and not the segment's, so the segment waits in the spool
// while new credentials are requested.
TEST(CloudUploadTest, RefusedCredentialsAreAskedAgain) {
  {
    SCOPED_TRACE("S3 wrong secret");
    UploadRig rig(kS3);
    ASSERT_TRUE(rig.ready());
    rig.account.secretKey = "not-the-secret";
    rig.push("1d/42_1700000000000.fm", std::string(1000, 'k'));
    EXPECT_EQ(rig.uploader->step(), CloudUploader::Outcome::kFailed);
    ASSERT_EQ(rig.sent.errors.size(), 1u);
    EXPECT_EQ(rig.sent.errors[0], "S3 file Upload failed\xCAUpload error code :403 cameraId:42");
    // The 403 makes the uploader ask the server for the account again. The hook only counts the
    // request, and the corrected secret is picked up on the next step.
    EXPECT_EQ(rig.sent.s3Requests, 1);
    rig.account.secretKey = CloudStoreProcess::kSecret;
    EXPECT_EQ(rig.uploader->step(), CloudUploader::Outcome::kStored);
  }
  {
    SCOPED_TRACE("B2 wrong token");
    UploadRig rig(kB2);
    ASSERT_TRUE(rig.ready());
    // The spool is still empty here, yet this step already sends request 1, which the bad token
    // then answers.
    rig.uploader->step();
    rig.uploader->setB2UploadInfo(rig.sent.b2Requests, rig.store.b2UploadUrl(), "expired-token");
    rig.push("1d/42_1700000000000.fm", std::string(1000, 'k'));
    EXPECT_EQ(rig.uploader->step(), CloudUploader::Outcome::kFailed);
    ASSERT_EQ(rig.sent.errors.size(), 1u);
    EXPECT_EQ(rig.sent.errors[0], "B2 file Upload failed\xCAUpload Token error cameraId:42");
    // The token was dropped: the next round asks for a new one at once.
    EXPECT_EQ(rig.uploader->step(), CloudUploader::Outcome::kIdle);
    EXPECT_EQ(rig.sent.b2Requests, 2);
    // Request 2 is already open, so this helper sends no third one and answers under id 2.
    rig.giveB2Credentials();
    EXPECT_EQ(rig.uploader->step(), CloudUploader::Outcome::kStored);
  }
}

// The first step asks and the next 149 stay quiet, which makes 150 rounds or 15 s. The 151st step
// asks again. As before, the wait is counted in rounds, so the test needs no sleeping.
TEST(CloudUploadTest, B2CredentialsAreAskedOnceThenEveryFifteenSeconds) {
  UploadRig rig(kB2);
  ASSERT_TRUE(rig.ready());
  rig.push("1d/42_1700000000000.fm", std::string(100, 'c'));
  rig.uploader->step();
  EXPECT_EQ(rig.sent.b2Requests, 1);
  for (int i = 0; i < 149; ++i) rig.uploader->step();
  EXPECT_EQ(rig.sent.b2Requests, 1);
  // An answer to an older request is ignored.
  rig.uploader->setB2UploadInfo(0, rig.store.b2UploadUrl(), CloudStoreProcess::kB2Token);
  rig.uploader->step();
  EXPECT_EQ(rig.sent.b2Requests, 2);
  // Id 1 was a real request, but request 2 has replaced it, so its answer is ignored as well and
  // the step stays idle. Only the answer with id 2 lets the segment go.
  rig.uploader->setB2UploadInfo(1, rig.store.b2UploadUrl(), CloudStoreProcess::kB2Token);
  EXPECT_EQ(rig.uploader->step(), CloudUploader::Outcome::kIdle);
  rig.uploader->setB2UploadInfo(2, rig.store.b2UploadUrl(), CloudStoreProcess::kB2Token);
  EXPECT_EQ(rig.uploader->step(), CloudUploader::Outcome::kStored);
}

// A type that belongs to no cloud store must neither upload nor drop what is in the spool, nor ask
// for credentials.
TEST(CloudUploadTest, OtherRecordingTypesOnlyIdle) {
  UploadRig rig(1);
  ASSERT_TRUE(rig.ready());
  rig.push("1d/42_1700000000000.fm", std::string(100, 'i'));
  EXPECT_EQ(rig.uploader->step(), CloudUploader::Outcome::kIdle);
  EXPECT_EQ(rig.spool->count(), 1);
  EXPECT_EQ(rig.sent.b2Requests + rig.sent.s3Requests, 0);
}

TEST(CloudUploadTest, AStoreWithAnUntrustedCertificateGetsNothing) {
  UploadRig rig(kS3);
  ASSERT_TRUE(rig.ready());
  // The rig's own uploader knows the test authority and is removed first, so that only the one
  // built below works on the spool.
  rig.uploader.reset();
  CloudUploader::Hooks h;
  h.nowMs = [] { return static_cast<int64_t>(time(nullptr)) * 1000; };
  h.recordingType = [] { return kS3; };
  h.s3Account = [&] { return rig.account; };
  h.requestB2 = [](int) { return 0; };
  h.requestS3 = [](int) {};
  h.sendReport = [&](const std::string& json) { rig.sent.reports.push_back(json); };
  h.sendError = [&](const std::string& text) { rig.sent.errors.push_back(text); };
  CloudUploader::Endpoints e;
  e.s3Host = [](const std::string&) { return std::string(CloudStoreProcess::kS3Endpoint); };
  e.http.connectTo = rig.store.connectTo();  // no test authority: the system's only
  // The hooks refer to rig, so this uploader must be destroyed before it. Being declared later in
  // the same scope ensures that.
  CloudUploader untrusting(kCamera, rig.spool.get(), h, e);
  rig.push("1d/42_1700000000000.fm", std::string(100, 't'));
  // The certificate check fails during the TLS handshake, before any request is sent, so the store
  // records nothing and the segment remains for a later attempt.
  EXPECT_EQ(untrusting.step(), CloudUploader::Outcome::kFailed);
  EXPECT_TRUE(rig.store.storedEntries().empty());
  EXPECT_EQ(rig.spool->count(), 1);
}

TEST(CloudUploadTest, CredentialsNeverReachTheLog) {
  // Capturing starts before the first rig is built, so the lines of both stores' runs are searched
  // together at the end.
  testsupport::LogCapture log;
  for (int type : {kS3, kB2}) {
    UploadRig rig(type);
    ASSERT_TRUE(rig.ready());
    if (type == kB2) rig.giveB2Credentials();
    rig.push("1d/42_1700000000000.fm", std::string(100, 'l'));
    // One refused attempt followed by a good one makes both the failure and the success path run
    // with the real credentials. The report count confirms that the second upload went through.
    rig.store.setFault("refuse", 1);
    rig.uploader->step();
    rig.uploader->step();
    EXPECT_EQ(rig.sent.reports.size(), 1u);
  }
  for (const std::string& line : log.lines()) {
    for (const char* secret : {CloudStoreProcess::kSecret, CloudStoreProcess::kB2Token}) {
      EXPECT_EQ(line.find(secret), std::string::npos) << line;
    }
  }
}

}  // namespace
