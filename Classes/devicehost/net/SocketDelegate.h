// A single-threaded multiplexer for the FTP server's sockets: listeners,
// accepted connections and outgoing connections all live in one poll loop
// whose thread runs every callback.
//
// Sockets are non-blocking. What a send supplier hands over is kept until
// the kernel took all of it, so a reply is never cut short when the peer
// reads slowly. A peer that closed is reported once, however many events
// the same pass brings for it. A wake pipe lets other threads cut the poll
// short when they have something to send or want the loop to stop. A
// socket removed from another thread is closed by the poll thread at its
// next pass, woken at once: the poll thread may be reading it that moment,
// and a number closed under it could be handed to a new descriptor.
//
// A connection's end is reported once, closed or broken. Closed (close
// callback): the peer's own clean close was read (recv returned 0) with no
// error on any call before it, or the user's closeAfterSend is done.
// Broken (error callback): a call reported an error first, a read (a
// reset that arrives while the bytes before it are read) or a send. A
// break is never taken for a close: an FTP owner says "226, stored" on a
// close, and the camera deletes its clip. The first error ends the
// connection there and then: on Linux a send that meets a reset takes the
// socket's pending error, and a read after it would return 0 as if the
// peer had closed cleanly. What was read before a break is still handed
// on, then the break. An error the poll reports (POLLERR) is no verdict
// yet: what the kernel holds is read first, as any read (the rest on the
// next pass, nothing sent meanwhile), for a peer that sends its FIN and a
// reset right after it (an abortive close after its last byte) sent it
// all, and Linux hands out the queued bytes, then the FIN (0), before the
// error. A reset with no FIN in front of it reads as the error: a break.
//
// One pass reads at most what a connection's consumer may hold (its read
// limit, kMaxReadPerPass unless set) and leaves the rest in the kernel for
// the next pass: a peer that sends faster than we read neither grows the
// program nor keeps the poll thread from everyone else.
//
// At most maxClients connections are held (kMaxClients unless told). When a connection arrives with
// every slot taken, the user may make room (closing one it values less);
// otherwise the newcomer is closed at once. A listener may hold a place
// for the one connection it waits for (an FTP data connection): the place
// counts against the limit from then on, so that connection is taken
// whatever came meanwhile; one the user closes while the listener still
// listens (a stranger on its port) gives the place back to it. When the process is out of
// descriptors the connection stays in the listener's backlog and the
// listener readable: accepting pauses (and the user may let go of a
// connection it values least) rather than trying again in a tight loop.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <sys/types.h>

#include "core/base/SteadyClock.h"

class SocketDelegate {
 public:
  static constexpr int kMaxClients = 16;
  static constexpr int kBacklog = 5;
  static constexpr size_t kReadPiece = 2048;
  // Per connection and pass: an upload moves 64 KiB a pass, and with
  // thousands of passes a second a LAN camera is never held back by it.
  static constexpr size_t kMaxReadPerPass = 64 * 1024;
  static constexpr int kPollTimeoutMs = 100;
  // Out of descriptors: four tries a second instead of a busy core.
  static constexpr int kAcceptPauseMs = 250;

  using AcceptCallback = std::function<void(int listener, int socket)>;
  using SocketCallback = std::function<void(int socket)>;
  using ReceiveCallback = std::function<void(int socket, const uint8_t* bytes, size_t length)>;
  // Fills out with what should go to the peer next; empty when nothing.
  using SendSupplier = std::function<void(int socket, std::string& out)>;
  // Why room is asked for: a slot for a connection that arrived on the
  // listener, or a descriptor the process lacks (then only what the user
  // values least should go).
  enum class Want { kSlot, kDescriptor };
  // Asked on the poll thread; true when it removed a socket.
  using RoomMaker = std::function<bool(int listener, Want want)>;
  // How connections are read and written, as ::recv and ::send (errno set
  // on -1). Tests put a read or a send that fails at a chosen byte behind
  // it: a reset cannot be made to land between a poll and its read.
  struct Io {
    std::function<ssize_t(int socket, void* buffer, size_t length, int flags)> receive;
    std::function<ssize_t(int socket, const void* bytes, size_t length, int flags)> send;
  };

  explicit SocketDelegate(size_t maxClients = kMaxClients);
  ~SocketDelegate();
  SocketDelegate(const SocketDelegate&) = delete;
  SocketDelegate& operator=(const SocketDelegate&) = delete;

  // family 0 IPv4, 1 IPv6; -1 on any failure. Port 0 with listen lets the
  // kernel choose (see boundPort).
  static int createSocket(const std::string& address, uint16_t port, int family, bool listen);
  static int boundPort(int socket);
  // The peer's address as text, empty when unknown.
  static std::string peerAddress(int socket);

  void setAcceptCallback(int listener, AcceptCallback callback);
  void setConnectCallback(int socket, SocketCallback callback);
  void setSendSupplier(int socket, SendSupplier supplier);
  void setReceiveCallback(int socket, ReceiveCallback callback);
  void setErrorCallback(int socket, SocketCallback callback);
  void setCloseCallback(int socket, SocketCallback callback);
  // At most this many bytes of socket are read in a pass (1 to
  // kMaxReadPerPass), as much as its consumer holds at once.
  void setReadLimit(int socket, size_t bytes);
  void setRoomMaker(RoomMaker maker);
  // Before start; tests drive the accept pause by hand.
  // The accept pause is measured on it.
  void setClock(SteadyClock::Source source) { clock_ = SteadyClock(std::move(source)); }
  // Tests only, before start: connections are read and written through io
  // (a function left empty stays the system's).
  void setIo(Io io);
  // Reports the socket as closed (close callback) once all that was
  // supplied for it has been sent.
  void closeAfterSend(int socket);

  // Keeps a place for the next connection on listener (added before):
  // false when every place is taken or held.
  bool holdPlace(int listener);

  void removeSocket(int socket);
  // Closes it, and lets go of a place it held.
  void removeListener(int socket);
  // Cuts the current poll short so suppliers are asked again at once.
  void wake();

  bool start();
  void stop();
  size_t clientCount() const;
  // For tests and logs: poll passes made, and accepts that failed for want
  // of descriptors or memory.
  uint64_t passes() const { return passes_.load(); }
  uint64_t failedAccepts() const { return failedAccepts_.load(); }
  // For tests: the most bytes handed on by one receive callback so far.
  size_t largestRead() const { return largestRead_.load(); }

 private:
  struct Client {
    // A closed socket's number goes to the next connection: what the poll
    // found for the old one must not be applied to the new one.
    uint64_t serial = 0;
    std::string pending;
    bool closeAfterSend = false;
    // The supplier was asked after closeAfterSend and had nothing more: the
    // last reply, queued before that call, has been taken.
    bool suppliedAll = false;
    // Its end (closed or broken) is known and reported, or about to be:
    // it is polled no more, and a later call cannot change that end.
    bool endReported = false;
    size_t readLimit = kMaxReadPerPass;
    // The listener whose held place it took, -1 for none.
    int heldBy = -1;
  };
  // What one bounded read found.
  enum class ReadEnd { kDrained, kLimit, kPeerClosed, kError };
  // A connection whose end a pass found, reported once the pass is over.
  struct Ended {
    int socket;
    uint64_t serial;
    bool broken;  // to the error callback, else to the close callback
  };

  void run();
  void pass();
  void acceptFrom(int listener);
  void pauseAccepting(int listener, int error);
  // Under mutex_: enters an accepted or connecting socket.
  void addClientLocked(int socket, int heldBy = -1);
  // Under mutex_: a removed socket the poll thread may be using is left to
  // it to close (true); false: the caller closes it now.
  bool closeLaterLocked(int socket);
  // Poll thread, or after it ended: closes what other threads removed.
  void closeRemoved();
  // Under mutex_: connections held and places kept for listeners.
  size_t placesTakenLocked() const { return clients_.size() + holding_.size(); }
  bool isClient(int socket, uint64_t serial) const;
  void serveClient(int socket, uint64_t serial, short revents, std::vector<Ended>& ended);
  ReadEnd readSome(int socket, size_t limit, std::string& into);
  void fillPending();
  void flush(int socket, std::vector<Ended>& ended);
  // Under mutex_: the connection ends so, unless its end is already known.
  void endLocked(int socket, Client& client, bool broken, std::vector<Ended>& ended);
  template <typename Map>
  typename Map::mapped_type lookup(const Map& map, int socket) const;

  mutable std::mutex mutex_;
  std::map<int, AcceptCallback> listeners_;
  std::map<int, Client> clients_;
  std::set<int> holding_;  // listeners that hold a place
  // Removed off the poll thread; it closes them at its next pass.
  std::vector<int> closing_;
  std::thread::id pollThread_;  // set by the poll thread as it starts
  bool polling_ = false;        // the poll thread runs its passes
  std::map<int, SocketCallback> connectCallbacks_;
  std::map<int, SendSupplier> suppliers_;
  std::map<int, ReceiveCallback> receivers_;
  std::map<int, SocketCallback> errorCallbacks_;
  std::map<int, SocketCallback> closeCallbacks_;
  RoomMaker roomMaker_;
  uint64_t nextSerial_ = 0;
  const size_t maxClients_;

  SteadyClock clock_;  // set before start
  Io io_;              // set before start
  // Poll thread only: no listener is polled before this time.
  int64_t pausedUntil_ = 0;
  bool pauseLogged_ = false;
  std::atomic<uint64_t> passes_{0};
  std::atomic<uint64_t> failedAccepts_{0};
  std::atomic<size_t> largestRead_{0};

  std::atomic<bool> running_{false};
  int wakeRead_ = -1;
  int wakeWrite_ = -1;
  std::thread thread_;
};
