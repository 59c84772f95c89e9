// The FTP side of a hub: keeps the FTP server for the account's IP cameras
// running while this PC is a hub, tells the service where it listens, and
// turns every finished upload into a recording of the camera that sent it;
// a recording the link does not take is kept and sent again later.
//
// step() is the gateway link's 1 s worker step and the only caller of
// everything but the server's callbacks; those run on the server's threads
// and touch only the fields under mutex_. The destructor stops the server
// and joins every conversion still running.
//
// Whose upload it is: a camera logs in with the user name its settings page
// shows, the account id, "-" and the camera id. An upload whose user names
// no camera of this account has no camera to belong to and is deleted.
//
// No recording is lost to a shutdown or a kill: a whole upload is renamed
// at once to a name that carries its account, camera and time ("whole-..."),
// and stays until its recording is uploaded or kept. A conversion the
// shutdown stops leaves it for the next start, whose sweep deletes what a
// killed run left half done (uploads cut short, conversion outputs) and
// converts the whole uploads again. A conversion short of descriptors or
// memory leaves its upload too, and it is converted again after a pause. Uploads and kept recordings are offered
// only while their own account is signed in; kept recordings wait in a
// spool per account, and one the service refuses for good is set aside.
//
// A camera deletes its copy once told "226", so nothing acknowledged is
// ever dropped to make room: what the hub holds for the signed-in account
// (uploads, conversions, kept recordings) has a limit, and once it is
// reached a new upload is refused at its STOR (452), before its bytes, and
// the camera keeps the file and tries again. The limit is a quarter of the
// disk space free to them (free space plus what they hold): the desktop
// this hub runs on, its other programs and this one's own settings must
// never meet a full disk; a quarter of even a small disk holds hours of
// alarm clips. An upload counts from its STOR, at the size of the largest
// clip kept lately until it is larger, and until its recording is sent or
// kept it counts three times (the upload, the recording and the
// recording's kept copy), so uploads admitted together cannot take more
// than the room between them. Another account's uploads and recordings,
// which wait until it signs in again, take disk and so lower the free
// space, but they are not this account's to send and never close the hub
// to its cameras.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "devicehost/ftp/FtpStoreResult.h"
#include "devicehost/ftp/RecordCameraFtpFile.h"

class FtpServer;
class FtpUploadFolder;
class UploadSpool;

class HubFtpService {
 public:
  static constexpr int kFirstPort = 12101;
  // What is held for the service stays within 1/kDiskShare of the space
  // free to it.
  static constexpr int64_t kDiskShare = 4;
  // An upload until its recording is sent or kept: itself, the recording
  // beside it, and the recording's copy in the spool when the link does
  // not take it.
  static constexpr int64_t kCopiesPerClip = 3;
  // The size an upload under way is counted at before any was kept: half
  // a minute of a 4 Mbit/s camera.
  static constexpr int64_t kUnknownClipBytes = 16LL * 1024 * 1024;
  // Kept uploads whose largest size an upload under way is counted at.
  static constexpr size_t kRecentClips = 16;

  struct Hooks {
    std::function<bool()> isHub;                   // this PC is signed in as a hub
    std::function<std::string()> localAddress;     // of the gateway link; empty while unconnected
    std::function<std::string()> password;         // the account's FTP password
    std::function<std::string()> hubRecord;        // this PC's hub record, JSON text
    std::function<void(const std::string&)> keepHubRecord;  // the record with the address in it
    std::function<bool(const std::string& body)> sendHubUpdate;  // the record's update to the service
    std::function<int(const std::string& user)> cameraOfUser;    // 0: no camera of the account
    std::function<int()> accountId;                               // signed in; 0 when none
    // The most bytes held for the service; unset: the disk's share above.
    std::function<int64_t()> roomLimitBytes;
    // Bytes free on the upload folder's disk; unset: asked of the disk.
    std::function<int64_t()> freeBytes;
    RecordCameraFtpFile::Hooks converter;
  };

  // folder: where uploads land until converted (made when missing).
  HubFtpService(std::string folder, Hooks hooks, int firstPort = kFirstPort);
  ~HubFtpService();
  HubFtpService(const HubFtpService&) = delete;
  HubFtpService& operator=(const HubFtpService&) = delete;

  void step();

  // For tests and logs: the port served on, -1 while not serving.
  int servingPort() const;
  size_t conversions() const { return converters_.size(); }
  // Worker thread (tests): conversions whose thread has not ended.
  size_t conversionsRunning() const;
  // Where an account's kept recordings wait.
  std::string unsentFolder(int accountId) const;

  // The camera a login's user name stands for: "<account>-<camera>" in
  // decimal, the account this one and the camera one of its cameras; 0
  // otherwise.
  static int cameraIdFromUser(const std::string& user, int accountId, const std::vector<int>& cameraIds);
  // "host:port" as the service keeps it in the hub's parameters.
  static std::string ftpUrl(const std::string& address, int port);

 private:
  struct Finished {
    std::string path;
    int accountId = 0;
    int cameraId = 0;
    int64_t time = 0;
  };
  struct Login {
    int accountId = 0;
    int cameraId = 0;
  };

  void keepServing(const std::string& address);
  bool startOn(const std::string& address);
  void stopServing();
  void announce();
  void onLogin(int control, const std::string& user);
  // The server's word to the camera: kKept once the upload is renamed whole.
  FtpStoreResult onFinished(int control, const std::string& path);
  // The constructor's: what a killed run left in the upload folder.
  void sweep();
  // Server threads: a whole upload renamed to carry whose it is; empty
  // when it could not be renamed (it is then deleted).
  std::string markWhole(const std::string& path, const Login& login, int64_t time);
  static bool parseWhole(const std::string& fileName, Finished* out);
  int currentAccount() const;
  UploadSpool& spoolOf(int accountId);  // any thread
  void startConversions();
  void dropFinishedConversions();
  // Server threads: whether one more upload may begin (see the class
  // comment); a change is logged once, and step() sees it end. STORs are
  // handled one at a time on the server's command thread, and each one
  // admitted has its file before the next is asked about, so each check
  // counts those admitted before it.
  bool roomForUpload();
  // What lies in the upload folder and the spools, by whose it is.
  struct Held {
    int64_t onDisk = 0;    // the signed-in account's bytes on disk
    int64_t waiting = 0;   // of those, its kept recordings, sent later
    int64_t setAside = 0;  // and those the service refused for good
    int64_t underWay = 0;  // its uploads and conversions, counted as above
    std::map<int, int64_t> others;  // by account: what waits for it to sign in
    int64_t counted() const { return waiting + setAside + underWay; }
  };
  Held heldBytes(int account);
  // The size an upload under way is counted at (see the class comment).
  int64_t expectedClipBytes();
  // -1 when the disk cannot be asked.
  int64_t freeBytes() const;
  int64_t roomLimit(int64_t onDisk) const;
  // Once per account signed in: how much waits for the others.
  void reportOthersWaiting(int account);
  // Converter threads: a copy of a recording the link did not take.
  bool keepUnsent(int accountId, const std::string& path, int cameraId, int64_t startTime, int64_t endTime);
  // One more try for the signed-in account's oldest kept recording, after a
  // pause that doubles with each failure (in steps, up to a minute); one
  // refused for good is set aside and the next one follows.
  void retryUnsent();

  const std::string folder_;
  Hooks hooks_;
  const int firstPort_;

  // Worker thread only.
  std::unique_ptr<FtpUploadFolder> uploads_;
  std::unique_ptr<FtpServer> server_;
  std::string boundAddress_;
  int nextPort_;
  std::atomic<int> servingPort_{-1};
  std::string announcedUrl_;
  // Recordings the link did not take, kept across restarts, one spool per
  // account ("<folder>-unsent/<account>"), made when first needed; a spool
  // once made stays until the destructor, and locks itself.
  std::mutex spoolsMutex_;
  std::map<int, std::unique_ptr<UploadSpool>> spools_;  // under spoolsMutex_
  int unsentWait_ = 0;     // worker thread: steps before the next try
  int unsentBackoff_ = 0;  // worker thread
  int unsentAccount_ = 0;  // worker thread: whose spool the pause is for
  struct Conversion {
    Finished upload;
    std::unique_ptr<RecordCameraFtpFile> converter;
  };
  std::list<Conversion> converters_;
  // A conversion short of descriptors or memory puts its upload back; none
  // starts until this many steps have passed, a pause that doubles with each
  // pass that met a shortage (up to a minute) so that a shortage is not
  // made worse, however many conversions met it at once.
  int conversionWait_ = 0;     // worker thread
  int conversionBackoff_ = 0;  // worker thread
  int othersReportedFor_ = -1;  // worker thread: the account last reported for
  // Whole uploads not converted yet (worker thread): another account's wait
  // for that account.
  std::vector<Finished> waiting_;

  // Filled on the server's threads.
  std::mutex mutex_;
  std::map<int, Login> loginOfControl_;
  std::vector<Finished> finished_;
  // Why new uploads are refused, said once each.
  enum class Refusal { kNone, kUntilSent, kDiskFull };
  Refusal refusal_ = Refusal::kNone;
  std::deque<int64_t> recentClips_;  // sizes of the last kept uploads
};
