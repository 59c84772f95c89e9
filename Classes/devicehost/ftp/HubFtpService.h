// The FTP side of a hub: keeps the FTP server for the account's IP cameras
// running while this PC is a hub, tells the service where it listens, and
// turns every finished upload into a recording of the camera that sent it;
// a recording the link does not take is kept and sent again later.
//
// step() is the gateway link's 1 s worker step and the only caller of
// everything but the server's callbacks; those run on the server's threads
// and touch only the fields under mutex_. The conversions and the drain of
// kept recordings run on threads of their own. The destructor stops the
// server and joins every conversion and the drain still running.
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
// memory leaves its upload too, and it is converted again after a pause.
// Uploads and kept recordings are offered only while their own account is
// signed in; kept recordings wait in a spool per account, are sent one
// after another as fast as the service takes them once it takes again, and
// one it refuses while taking others is set aside, kept and offered again
// later, and given up only after days of refusals (UnsentDrain).
//
// A camera deletes its copy once told "226", so nothing acknowledged is
// ever dropped to make room: what the hub may hold for the signed-in
// account is bounded by HubUploadRoom, from what really lies on the disk,
// and past it a new upload is refused at its STOR (452), before its bytes,
// or cut off (452) as it grows, and the camera keeps the file and tries
// again. The share holds every camera back only while the service takes
// no recordings at all, and then by what waits of the cameras it does not
// refuse; a camera whose new recordings it refuses (its "no" to one, kept
// on the disk across starts until it takes one of that camera's; never
// its "no" to old ones, one by one) is held to its part of the share by
// its own kept recordings, and the others it takes go on. The room is judged on running totals kept where they change (the
// uploads' bytes, the whole uploads, the conversions' outputs, the spools),
// never on a listing: it is asked at every STOR and growth step, and the
// spools may hold thousands of recordings after an outage. A conversion
// starts only while the disk has room for what it will write beside what
// the others still write, and stops at the desktop's share if the disk
// fills meanwhile: its upload waits, kept, until there is room.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "devicehost/ftp/FtpStoreResult.h"
#include "devicehost/ftp/HubUploadRoom.h"
#include "devicehost/ftp/RecordCameraFtpFile.h"
#include "devicehost/ftp/ServiceAnswers.h"
#include "devicehost/ftp/UnsentDrain.h"

class FtpServer;
class FtpUploadFolder;
class UploadSpool;

class HubFtpService {
 public:
  static constexpr int kFirstPort = 12101;

  struct Hooks {
    std::function<bool()> isHub;                   // this PC is signed in as a hub
    std::function<std::string()> localAddress;     // of the gateway link; empty while unconnected
    std::function<std::string()> password;         // the account's FTP password
    std::function<std::string()> hubRecord;        // this PC's hub record, JSON text
    std::function<void(const std::string&)> keepHubRecord;  // the record with the address in it
    std::function<bool(const std::string& body)> sendHubUpdate;  // the record's update to the service
    std::function<int(const std::string& user)> cameraOfUser;    // 0: no camera of the account
    std::function<int()> accountId;                               // signed in; 0 when none
    // Given the note to call when the service says "yes" to an upload's
    // announcement (the link's upload-accepted hook), and null as the
    // service goes; unset: the service's "yes" is known once the offer
    // returns, after the whole file.
    std::function<void(std::function<void()> note)> watchAcceptedUploads;
    // The wall clock in ms, for when recordings set aside are offered
    // again (tests); unset: the system's.
    std::function<int64_t()> nowMs;
    // The disk's figures for the room (tests); unset: asked of the disk.
    HubUploadRoom::Hooks room;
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
  // Worker thread (tests): whether kept recordings are being sent now.
  bool sendingKept() const;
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
    int64_t bytes = 0;  // the upload's size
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
  int currentAccount() const;
  UploadSpool& spoolOf(int accountId);  // any thread
  void startConversions();
  void dropFinishedConversions();
  // Server's command thread, at each STOR: whether the room takes one more
  // upload of the camera logged in on control. STORs are handled one at a
  // time, and each one admitted has its file before the next is asked
  // about, so each check counts those admitted before it.
  bool admitsUpload(int control, const FtpUploadFolder& uploads);
  // Any thread: what the account holds, from the running totals (uploads:
  // the folder of the server running now, or null).
  HubUploadRoom::Held held(int account, const FtpUploadFolder* uploads);
  // The same once the account's spool has checked its totals against the
  // disk (a stat per recording: the room asks before it refuses, not at
  // every step).
  HubUploadRoom::Held recounted(int account, const FtpUploadFolder* uploads);
  // Server threads: the camera logged in on control; 0 when none.
  int cameraOfControl(int control);
  // Worker thread: a whole upload's conversion begins or ends (back to
  // waiting when its upload stays).
  void conversionBegins(const Finished& upload, const RecordCameraFtpFile* converter);
  void conversionEnds(const Finished& upload, const RecordCameraFtpFile* converter, bool uploadStays);
  // Worker thread, at each change of the account signed in (0: none): the
  // service's answers start afresh, its verdicts on the account's cameras
  // read from the disk.
  void signedIn(int account);
  // Once per account signed in: how much waits for the others.
  void reportOthersWaiting(int account);
  // Converter threads: a recording the link did not take (refused: the
  // service said "no" to it), moved into the account's spool.
  bool keepUnsent(int accountId, const std::string& path, int cameraId, int64_t startTime, int64_t endTime,
                  bool refused);
  using Offered = ServiceAnswers::Offered;
  // Any thread: the service's answer to a recording of cameraId offered
  // through the link, noted (ServiceAnswers: the facts the room's share
  // acts on). A take of a camera whose fresh recordings it refused brings
  // that camera's recordings set aside (in accountId's spool) at once, and
  // says how many it refused meanwhile.
  void noteServiceAnswer(FileUploadReply reply, int accountId, int cameraId, Offered offered);
  // Any thread: the service said "yes" to an upload's announcement. It
  // takes recordings now, so the share opens at once rather than after the
  // file offered (the first of a backlog may take long) has gone whole.
  void noteAnnouncementTaken();
  // Any thread: the recordings kept while the service did not take any,
  // said once and forgotten (it takes again, or the service shuts down).
  void sayOutageEnd(const char* why);
  // Starts sending the signed-in account's kept recordings, one after
  // another on a thread of their own (UnsentDrain), while it is a hub and
  // none is being sent, and those set aside whose retry is due; after "try
  // later" or "not now", only after a pause that doubles with each failure
  // (in steps, up to a minute), or once a fresh upload shows the service
  // taking again.
  void retryUnsent();
  int64_t nowMs() const;
  // Worker thread: a drain that has ended is said and let go; its end sets
  // the pause.
  void endDrain();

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
  // Worker thread: the drain of kept recordings, under way or ended and not
  // yet let go; stopped and joined by the destructor.
  std::unique_ptr<UnsentDrain> drain_;
  // What the service's answers say, since the start or the sign-in; locks
  // itself.
  ServiceAnswers answers_;
  // Worker thread: the takes and "yes" answers counted when a pause of the
  // drain began; one more ends it.
  int64_t yesesAtPause_ = 0;
  // Recordings kept since the service last took one: the first is said,
  // the rest only counted, and the count said when it takes again (or at
  // the shutdown), so that an outage of a thousand recordings is two lines.
  std::mutex outageMutex_;
  int keptInOutage_ = 0;    // under outageMutex_; 0: the service takes
  int outageAccount_ = 0;   // under outageMutex_: whose spool they wait in
  // Worker thread between runs, the drain's while one runs.
  UnsentDrain::Refusals unsentRefusals_;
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
  bool conversionsHeldBack_ = false;  // worker thread: uploads wait for room to be converted
  // Whole uploads not converted yet (worker thread): another account's wait
  // for that account.
  std::vector<Finished> waiting_;

  // Any thread; locks itself.
  HubUploadRoom room_;

  // What whole uploads hold, kept where it changes: those waiting to be
  // converted, by account, and the conversions running (their outputs'
  // bytes are the converters' own running figures).
  struct Waiting {
    int64_t bytes = 0;
    int count = 0;
  };
  struct Running {
    int accountId = 0;
    int64_t bytes = 0;
    const RecordCameraFtpFile* converter = nullptr;
  };
  std::mutex ledgerMutex_;
  std::map<int, Waiting> waitingBytes_;  // under ledgerMutex_
  std::vector<Running> running_;         // under ledgerMutex_: a converter leaves before it is destroyed

  // Filled on the server's threads.
  std::mutex mutex_;
  std::map<int, Login> loginOfControl_;
  std::vector<Finished> finished_;
};
