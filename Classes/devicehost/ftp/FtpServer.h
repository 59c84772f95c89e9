// A minimal passive-mode FTP server through which IP cameras on the LAN
// upload their clips. It answers the few commands cameras send with fixed
// replies and hands each stored file's bytes to its owner; it keeps no files
// of its own, so a name a client gives never becomes a path here.
//
// The server faces the LAN: until a client gave the account's FTP password
// it is answered only for USER, PASS, QUIT and SYST; a passive data
// connection is taken only from the control connection's address; a client
// that sends without reading its replies is dropped once its backlog is full;
// and an address with too many refused passwords in a minute is turned away
// (421) until that minute has passed.
//
// Nor can strangers or vanished cameras hold the slots. A connection must
// log in within the login time; those not logged in may take only part of
// the slots, and only a few of them from one address, a newcomer pushing
// out the oldest that never said a word before one that has begun its
// login (WaitingLimits), and only once that one has had its grace time to
// log in; a newcomer that finds every one within its grace is refused,
// unless it comes from an address of a higher standing. Standing is earned
// by uploads, not by a login (the password travels in clear on the LAN): an
// address that completed an upload within the last day outranks one never
// seen, for as many places as it completed uploads, and one never seen
// outranks one that only held places and gave them up without a login or
// an upload. An address that logged in with the password never ranks below
// one never seen, however its sessions ended (our own 452, a camera's login
// test, a QUIT). Many connections at once from one address take places beyond
// its share while the strangers' room has them (a recorder's channels each
// log in at once), and those borrowed places are the first to go to anyone
// else. A logged-in session is closed once the idle time
// has passed since its last command or its last upload byte, so a camera
// that lost its power or link mid-upload, which sends no FIN, lets go of
// its slots; its transfer ends as a failed one. No other rule ends a
// session with a transfer under way (from its PASV to its last byte). One
// address keeps at most a recorder's sessions (a camera that restarts comes
// back from the same address while its old session lingers): at a login
// beyond that share its own longest silent one without a transfer goes, or
// the newcomer is turned away (421) when all of them are uploading. When
// every slot is taken, a newcomer (a connection, or a PASV's place for its
// data connection) takes the slot of a stranger that never spoke, then of
// any stranger, then of the logged-in session silent longest with no
// transfer under way, once that one has been silent for the yield time.
//
// A data connection has a place from its PASV: the passive listener holds
// one in the SocketDelegate (its connection limit counts control and data
// connections alike), taken from a stranger or from a session silent past
// the yield time when every place is taken, or the PASV is refused (425);
// so a camera's data connection is always taken, never left in the
// kernel's backlog. The 125 is said only once the data connection is the
// server's (accepted and tied to its session): a STOR that comes first
// waits for it, without holding up the command thread, the session's later
// commands waiting behind it, and is refused (425) after kDataWaitMs, the
// owner's file (its store callback ran at the STOR) ending as a failed
// transfer; a STOR with no passive listener is refused at once. Every STOR ends with a reply
// the camera can act on: 226, the owner's refusal, 425 without a data
// connection, 426 when the camera's data connection broke. Only the
// camera's own clean close of the data connection (FIN) makes an upload
// whole; a reset or any other error before it, even one met while the
// bytes before it were being read, is a break (SocketDelegate). A reset
// that follows the FIN at once changes nothing: every byte came.
//
// Small camera clients often send STOR and start writing on the open data
// connection without waiting for the 125, and may even close it before the
// command thread has got to the STOR. What arrives on a data connection
// before its session's STOR is handled is held (up to kMaxEarlyBytes) and
// handed on right after the store callback, and a close that came first
// ends the transfer as if it had come after the 125 (one that broke, or
// was closed for holding too much, is answered 426). A session that ends
// without a STOR drops what it held.
//
// An owner that refuses an upload part-way (no room to grow, over the
// cap, a failed write) says so from its data callback: the transfer ends
// there, the data connection is closed (the camera's next send fails), and
// the refusal is the STOR's reply at once, not after the rest of the clip.
//
// Sockets live in one SocketDelegate whose poll thread splits what arrives
// into command lines; a command thread of our own answers them in order.
// Both are joined by stop(). The owner's login and store callbacks run on
// the command thread; data and data-closed on the poll thread, or on the
// command thread for a transfer that began before its STOR was handled
// (never both at once for one session); data-error, control closed and
// error on either: a session ended by the idle sweep, for room or at a
// login of its address ends on the thread that ended it, so the owner
// takes those under its own lock.
//
// The class spans FtpServer.cpp (start, stop, commands and replies),
// FtpServerSlots.cpp (who holds the places, standing, the idle sweep) and
// FtpServerTransfers.cpp (PASV, STOR, data connections and their ends).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "core/base/SteadyClock.h"
#include "devicehost/ftp/FtpCommandTable.h"
#include "devicehost/ftp/FtpLineSplitter.h"
#include "devicehost/ftp/FtpStoreResult.h"
#include "devicehost/net/SocketDelegate.h"
#include "devicehost/net/WaitingLimits.h"

class FtpServer {
 public:
  static constexpr const char* kBanner = "220 Camera Hub Ftp Server\r\n";
  // Commands queued plus replies not yet sent, per control connection.
  static constexpr size_t kMaxBacklog = 256;
  // A camera may keep one control connection between uploads minutes
  // apart without a NOOP, as common FTP servers allow (five minutes).
  static constexpr int kDefaultIdleMs = 300'000;
  // A camera logs in within a second of connecting.
  static constexpr int kDefaultLoginMs = 10'000;
  // A camera mid-upload writes every few milliseconds and answers a reply
  // within a round trip; five seconds without a word is one that is not
  // moving an upload now, and may give its slot to a newcomer.
  static constexpr int kDefaultYieldMs = 5'000;
  // Logged-in sessions per address: a recorder uploads each of up to 16
  // channels on a session of its own from one address, all at once.
  static constexpr size_t kMaxSessionsPerAddress = 16;
  // Those not logged in take at most this many slots (a recorder's
  // channels at once), and one address two of them for its own (a camera
  // opens one at a time), more only on places nobody else wants.
  static constexpr size_t kMaxGuests = kMaxSessionsPerAddress;
  static constexpr size_t kMaxGuestsPerAddress = 2;
  // A newcomer has this long to log in before a later one may push it out
  // for the strangers' share: a camera on the LAN logs in within a few
  // round trips, and a flood that finds every place within its grace is
  // refused instead: 16 places / 2 s = 8 new strangers a second at most.
  static constexpr int64_t kGuestGraceMs = 2'000;
  // How long a kept upload gives its address standing among newcomers: a
  // camera that uploads only on an alarm may be quiet for hours. The length
  // changes nothing the table holds: an address's upload times are kept (at
  // most a recorder's share of them) whatever their age, and only addresses
  // that gave the password and completed an upload have any, far fewer on a
  // LAN than the table's places.
  static constexpr int64_t kUploadRankMs = 24 * 3'600'000;
  // Connections held: a full recorder's control and data connections,
  // beside the strangers' share. A data connection's place is held from
  // its PASV.
  static constexpr size_t kMaxConnections = 2 * kMaxSessionsPerAddress + kMaxGuests;
  // How long a STOR waits for its data connection to become ours: a camera
  // connects it before its STOR, or within a LAN round trip after, and the
  // poll thread takes it within a pass; five seconds is far past that and
  // well inside the reply time-out of a camera's FTP client (30 s and
  // more), so one that never comes is answered (425) while the camera
  // still listens, and it tries again.
  static constexpr int kDataWaitMs = 5'000;
  // Times a PASV with every place taken asks for room: each time one
  // session the rules let go is closed, and a newcomer's connection may
  // take that place before the PASV does.
  static constexpr int kPlaceTries = 3;
  // Refused passwords from one address within the window that lock it out.
  static constexpr int kMaxFailedLogins = 5;
  static constexpr int64_t kFailureWindowMs = 60'000;
  static constexpr const char* kLockedOut = "421 Too many failed logins, try again later\r\n";
  static constexpr const char* kTooManySessions = "421 Too many sessions from this address, try again later\r\n";
  static constexpr const char* kTransferStarting = "125 Data connection already open; transfer starting.\r\n";
  static constexpr const char* kCantOpenData = "425 Can't open data connection\r\n";
  static constexpr const char* kTransferAborted = "426 Connection closed; transfer aborted.\r\n";
  // Bytes held per session until its STOR is handled. The command thread
  // is normally milliseconds behind, so an eager camera has sent a few KiB
  // by then; the cap bounds what a client that never sends STOR can make us
  // hold. Past it the data connection is closed and the transfer fails.
  static constexpr size_t kMaxEarlyBytes = 8u * 1024 * 1024;

  using PasswordSource = std::function<std::string()>;
  using SocketCallback = std::function<void(int control)>;
  using LoginCallback = std::function<void(int control, const std::string& user)>;
  // kKept lets the upload begin; anything else is the STOR's reply, given
  // before the transfer (the camera keeps its file and tries again).
  using StoreCallback = std::function<FtpStoreResult(int control, const std::string& name)>;
  // kKept: the upload goes on. Anything else ends it at once: the data
  // connection is closed and the STOR answered so (storeReply); the owner
  // has let go of the file by then.
  using DataCallback = std::function<FtpStoreResult(int control, const uint8_t* bytes, size_t length)>;
  // The upload's data connection closed: the owner closes its file and says
  // whether it kept it; the camera's reply waits for that word.
  using DataClosedCallback = std::function<FtpStoreResult(int control)>;

  // password: the account's FTP password, read at each PASS; an empty
  // password lets nobody in.
  explicit FtpServer(PasswordSource password);
  ~FtpServer();
  FtpServer(const FtpServer&) = delete;
  FtpServer& operator=(const FtpServer&) = delete;

  // 0, or -1 when (address, port) cannot be bound. Port 0 lets the kernel
  // choose (see port()).
  int start(const std::string& address, int port);
  // Before start: how long a logged-in connection may stay silent, how long
  // a new one has to log in, and how long a logged-in one must have been
  // silent before a newcomer may take its slot.
  void setIdleTimeout(int milliseconds) { idleMs_ = milliseconds; }
  void setLoginTimeout(int milliseconds) { loginMs_ = milliseconds; }
  void setYieldTime(int milliseconds) { yieldMs_ = milliseconds; }
  // Before start: every time above is measured on it (tests move it by hand).
  void setClock(SteadyClock::Source source) { clock_ = SteadyClock(std::move(source)); }
  // Tests only, before start: every connection is read and written through
  // io (SocketDelegate::Io), so a test can break a data connection at a
  // chosen byte.
  void setSocketIo(SocketDelegate::Io io) { sockets_.setIo(std::move(io)); }
  void stop();
  int port() const { return port_; }
  // For tests and logs: connections held, control and data.
  size_t connections() const { return sockets_.clientCount(); }
  // For tests: the most bytes taken from one connection in one read.
  size_t largestRead() const { return sockets_.largestRead(); }

  void setLoginCallback(LoginCallback callback) { onLogin_ = std::move(callback); }
  void setStoreCallback(StoreCallback callback) { onStore_ = std::move(callback); }
  void setDataCallback(DataCallback callback) { onData_ = std::move(callback); }
  void setDataClosedCallback(DataClosedCallback callback) { onDataClosed_ = std::move(callback); }
  void setDataErrorCallback(SocketCallback callback) { onDataError_ = std::move(callback); }
  void setControlClosedCallback(SocketCallback callback) { onControlClosed_ = std::move(callback); }
  void setControlErrorCallback(SocketCallback callback) { onControlError_ = std::move(callback); }

  static std::string pasvReply(const std::string& address, int port);
  // The reply to a STOR whose data connection closed: 226 only for kKept.
  static const char* storeReply(FtpStoreResult result);
  static bool passwordMatches(const std::string& given, const std::string& expected);

 private:
  // How a data connection that came before its STOR was handled ended
  // (kFailed: it broke, or was closed for holding too much).
  enum class EarlyEnd { kOpen, kClosed, kFailed };
  // An address's standing among those not logged in: one that completed
  // an upload lately comes first, then one never seen or that logged in,
  // then one that held a place and gave it up without a login or an upload
  // (or gave a wrong password).
  static constexpr int kWastedPlace = 0;
  static constexpr int kNeverSeen = 1;
  static constexpr int kUploadedLately = 2;
  // Addresses remembered: a LAN's cameras and more.
  static constexpr size_t kMaxStandings = 4096;

  // A socket's number is given to the next connection once it is closed,
  // so a command, a reply or a close is for the session of its serial: one
  // that waited while its connection went must not reach the next one.
  struct Session {
    uint64_t serial = 0;
    std::string peer;
    std::string user;
    bool loggedIn = false;
    bool uploaded = false;  // a transfer of this session was kept
    // Not logged in yet: held to the login time and the guests' share.
    bool guest = true;
    int64_t acceptedMs = 0;
    // STOR handled: the data connection's bytes go straight to the owner.
    bool storing = false;
    // Before that: what came on the data connection, and whether it ended.
    std::string early;
    EarlyEnd earlyEnd = EarlyEnd::kOpen;
    bool earlyLogged = false;  // once per data connection
    int passiveListener = -1;  // holds a place for the data connection
    int dataSocket = -1;
    // A STOR the owner took whose data connection is not ours yet: since
    // when, and which wait it is. Later commands wait behind it, in order
    // (counted in the backlog until they are handled).
    bool storWaiting = false;
    int64_t storWaitSinceMs = 0;
    uint64_t storWait = 0;
    std::deque<FtpCommand> heldCommands;
    size_t backlog = 0;
    // The last command, or upload byte, of a logged-in session: when, and
    // its place among all sessions' (many fall in one millisecond).
    int64_t lastActiveMs = 0;
    uint64_t activity = 0;
    FtpLineSplitter lines;
    std::deque<std::string> replies;
  };

  void onControlAccepted(int socket);
  void onControlReceived(int socket, const uint8_t* bytes, size_t length);
  void supplyReply(int socket, std::string& out);
  // Ends the session on socket, and a transfer it had under way as a
  // failed one; with serial not 0 only if it is still that session (the
  // callers decide outside the lock).
  void dropControl(int socket, bool error, uint64_t serial = 0);
  void onDataAccepted(int listener, int socket);
  void onDataReceived(int socket, const uint8_t* bytes, size_t length);
  void onDataEnded(int socket, bool error);
  // The transfer's data connection closed whole: asks the owner, then
  // queues its reply.
  void finishTransfer(int control, uint64_t serial);
  // The owner refused the upload part-way: the transfer ends now and the
  // refusal is its reply.
  void cutOff(int control, uint64_t serial, FtpStoreResult result);

  void commandLoop();
  struct QueuedCommand {
    int socket;
    uint64_t serial;
    FtpCommand command;
    // Not 0: no command, the data connection of that STOR wait came.
    uint64_t resumes = 0;
  };
  void handle(const QueuedCommand& queued);
  // The commands held behind a STOR that no longer waits, in order, until
  // one of them waits in turn.
  void replayHeld(int socket, uint64_t serial);
  std::string answer(int socket, uint64_t serial, const FtpCommand& command);
  std::string login(int socket, uint64_t serial, const std::string& password);
  std::string openPassive(int socket, uint64_t serial);
  // A place in the SocketDelegate for listener's connection, made by the
  // room rules when every one is taken (the session on spared stays).
  bool holdDataPlace(int spared, int listener);
  // STOR of a logged-in session: refused, begun, or waiting for its data
  // connection; it queues its own replies.
  void store(int socket, uint64_t serial, const std::string& name);
  // The data connection of a waiting STOR came: the transfer begins.
  void resumeStore(int socket, uint64_t serial, uint64_t wait);
  // STORs whose data connection did not come in kDataWaitMs: 425.
  void expireDataWaits();
  // A transfer refused or ended before its data connection closed: its
  // passive listener, data connection and what that brought early are let
  // go, and the session no longer stores.
  void dropTransfer(int socket, uint64_t serial);
  // After the store callback: hands on what came before the STOR, then
  // queues its reply and lets later bytes go straight to the owner.
  void beginTransfer(int socket, uint64_t serial, const std::string& reply);
  // Queues a reply for that session, if it is still there, and then (close)
  // closes its connection once the reply has left.
  void queueReply(int socket, uint64_t serial, const std::string& reply, bool close = false);
  // Under mutex_: the session of socket if it is still the one of serial.
  Session* sessionLocked(int socket, uint64_t serial);
  // Closes the connections past their login time, and the logged-in ones
  // silent for longer than the idle time.
  void dropIdle();
  // SocketDelegate is full (or out of descriptors): a session it values
  // less goes, see the class comment; never the one on spared.
  bool makeRoom(int listener, SocketDelegate::Want want);
  bool makeRoomFor(int spared, SocketDelegate::Want want);
  // Under mutex_: the logged-in session silent longest (of peer when not
  // null), silent for at least minSilentMs and not on socket spared.
  std::optional<std::pair<int, uint64_t>> longestSilentLocked(const std::string* peer, int spared,
                                                              int64_t minSilentMs, int64_t now) const;
  // Under mutex_: an address's standing at now, for a newcomer beside the
  // places it already holds; its wasted place, its login and its kept
  // upload. The map is bounded.
  int standingLocked(const std::string& peer, int64_t now);
  void wastedPlaceLocked(const std::string& peer);
  void loggedInLocked(const std::string& peer);
  void uploadKeptLocked(const std::string& peer, int64_t now);
  // Under mutex_: from its PASV to the end of its upload.
  static bool transferUnderWayLocked(const Session& session);
  // Under mutex_: the store callback has run for its transfer, which has
  // not ended yet.
  static bool storeBegunLocked(const Session& session) { return session.storing || session.storWaiting; }
  // Under mutex_: the session has just been heard from.
  void touchLocked(Session& session);
  // Under mutex_: the control socket of the session with that serial, or -1.
  int socketOfLocked(uint64_t serial) const;
  // Under mutex_: the address has too many refusals in the window.
  bool lockedOutLocked(const std::string& peer, int64_t now);

  PasswordSource password_;
  std::string address_;
  int port_ = -1;
  int listener_ = -1;
  SteadyClock clock_;  // set before start
  SocketDelegate sockets_{kMaxConnections};

  // Sessions and the data socket -> control socket links.
  std::mutex mutex_;
  std::map<int, Session> sessions_;
  uint64_t nextSerial_ = 0;
  uint64_t activityCount_ = 0;
  std::map<int, int> dataToControl_;
  std::map<std::string, std::deque<int64_t>> failedLogins_;  // by address, times of refusals
  int idleMs_ = kDefaultIdleMs;
  int loginMs_ = kDefaultLoginMs;
  int yieldMs_ = kDefaultYieldMs;
  WaitingLimits guests_{kMaxGuests, kMaxGuestsPerAddress, kGuestGraceMs};  // sessions not logged in, by serial
  uint64_t refusedInRow_ = 0;  // newcomers refused since one was admitted
  // What each address did with the places it was given, for the order of
  // the strangers' places (WaitingLimits standing).
  struct Record {
    std::deque<int64_t> uploads;  // when its kept uploads ended, oldest first
    bool wasted = false;
    bool loggedIn = false;  // gave the password once: its places were not wasted
  };
  // Under mutex_: the record of peer, made when missing; null when the map
  // is full of addresses that logged in or uploaded.
  Record* recordLocked(const std::string& peer);
  std::map<std::string, Record> standing_;

  std::mutex queueMutex_;
  std::condition_variable queueCv_;
  std::deque<QueuedCommand> queue_;
  bool stopping_ = false;
  std::thread commandThread_;
  std::atomic<bool> running_{false};

  LoginCallback onLogin_;
  StoreCallback onStore_;
  DataCallback onData_;
  DataClosedCallback onDataClosed_;
  SocketCallback onDataError_;
  SocketCallback onControlClosed_;
  SocketCallback onControlError_;
};
