// The relay of one of the hub's IP cameras to a viewer: takes the packets
// of the camera's recorder while it has the camera's session open (the
// viewer starts at once with the newest key group), otherwise pulls the
// camera's RTSP stream with FFmpeg itself; describes it with a stream
// header, gives AAC frames their ADTS headers, encrypts and sends frame-84
// bodies over the gateway's data channel. The view outlives the recorder's
// session: when that ends (the recorder stops or is removed) the relay goes
// on from a session of its own, and gives it up again for the recorder's
// once that has a new key frame, so a camera keeps one session when it can.
// The viewer's times are the relay's own (RelayClock), whichever session
// they come from. The address (with the camera's credentials) comes from
// the account's record; it never appears in a log or a message. A session
// of its own that brings no media for the silence limit ends as one that
// the camera ended does; the log says so once per silence, between this
// relay, the next ones and the camera's recorder (the feed's note).
//
// Threads: the controller's (UI) calls and one relay thread, joined by stop
// or by the controller once done. Every field the two share is atomic or
// under the state mutex.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "core/base/StopSignal.h"
#include "devicehost/capture/RtspPacketSource.h"
#include "devicehost/stream/CameraSilence.h"
#include "devicehost/stream/LiveFeedReader.h"

class LivePacketFeed;

class EncryptVideoClient {
 public:
  static constexpr float kKeepAliveSeconds = 20.0f;
  static constexpr int kRetryMs = 1000;
  static constexpr int kChannelWaitMs = 100;
  // FFmpeg's socket time-out for the camera, microseconds.
  static constexpr const char* kSocketTimeoutUs = "5000000";
  static constexpr const char* kProbeSize = "38000";
  static constexpr uint32_t kMaxTimeMs = 4'200'000'000u;

  // How long the relay thread waits for the feed's next packet before it
  // looks at its running flag again (a stop also wakes it).
  static constexpr int kFeedWaitMs = 100;

  // feed: the camera's live feed, which its recorder fills while it has a
  // session open; null: the relay always reads the camera itself.
  // silenceLimitMs: shorter only in tests.
  EncryptVideoClient(std::string address, int viewer, int cameraId, std::shared_ptr<LivePacketFeed> feed = nullptr,
                     int silenceLimitMs = RtspPacketSource::kSilenceLimitMs);
  ~EncryptVideoClient();
  EncryptVideoClient(const EncryptVideoClient&) = delete;
  EncryptVideoClient& operator=(const EncryptVideoClient&) = delete;

  void init();
  // On: the viewer gets the stream (its header again at the next key
  // frame); off: with no other output the relay stops.
  void setServerOutput(bool on);
  // The viewer that asked last gets the stream, from its header on: the
  // relay turns to it at its next packet, with the newest key frame.
  void setViewer(int viewer);
  void start();
  // Sends the viewer the stop signal and joins the thread.
  void stop();
  // The same without waiting: the thread ends soon, stop() or the
  // destructor joins it.
  void stopDetached();
  void tick(float dt);
  void keepAlive();

  bool isRunning() const { return running_.load(); }
  bool isEnded() const { return ended_.load(); }
  bool isThreadDone() const { return threadDone_.load(); }
  int cameraId() const { return cameraId_; }
  // The viewer that asked last.
  int viewer();
  // Packets written to the viewer so far.
  int packetsWritten() const { return written_.load(); }
  // Test view: the relay reads the recorder's feed now; the RTSP sessions
  // it opened itself so far.
  bool readsFeed() const { return readsFeed_.load(); }
  int ownSessions() const { return ownSessions_.load(); }

  // The address with its credentials replaced, for logs and messages.
  static std::string redacted(const std::string& address);

 private:
  // The viewer's side of the relay, kept across its sources: the chain,
  // the segment rule, the newest key group and the relay's clock.
  class Output;
  // How relaying one source ended.
  enum class End {
    kStopped,        // the relay was stopped
    kFinished,       // the output is gone or its time ran out: the relay ends
    kSourceEnded,    // the source's stream ended
    kOpenFailed,     // the camera could not be opened
    kToFeed,         // the recorder's session took over
  };
  // The recorder's session taking over from the relay's own: a reader of
  // the feed from its next key frame on, and that key frame once taken.
  struct FeedTakeover {
    std::shared_ptr<LiveFeedReader> reader;
    LivePacket first;
    bool hasFirst = false;
    // The feed's key frame was the picture the own session had sent last
    // (the recorder's session runs behind): the switch waits for the own
    // session's next key frame, whose copy the feed then brings.
    bool atOwnNextKey = false;
    size_t lastOwnKeySize = 0;
    size_t lastOwnKeyHash = 0;
  };

  void threadMain();
  // Relays the feed's session from takeover until it ends.
  End relayFeed(Output& out, FeedTakeover& takeover);
  // One RTSP session of the relay's own; ends kToFeed with takeover filled
  // once the recorder's session has a new key frame.
  End relayOwnSession(Output& out, FeedTakeover* takeover);
  // Before the own session's next packet (not sent yet) goes out: true when
  // the recorder's session takes over instead.
  bool recorderTakesOver(FeedTakeover& takeover, const MediaPacketHeader& own, const std::string& payload);
  using PacketSource = std::function<RtspPacketSource::Read(MediaPacketHeader*, std::string*, uint64_t*)>;
  using HandOver = std::function<bool(const MediaPacketHeader&, const std::string&)>;
  // Sends one source's stream to the viewer until it ends, the relay stops
  // or handOver says another source takes over from the packet just read.
  End pump(Output& out, const PacketSource& next, const HandOver& handOver);
  // The own session ended (or its probe stopped) with no media for the
  // source's silentMs.
  void sessionSilent(const RtspPacketSource& source, const std::string& shown);
  // After a packet of the own session: true once it has brought media for
  // the silence limit, which ends a silence the log told.
  bool mediaFlows(const RtspPacketSource& source, const std::string& shown);
  void sendStopSignal();
  bool sendBody(const std::string& body);

  const std::string address_;
  const int cameraId_;
  const std::shared_ptr<LivePacketFeed> feed_;
  const int silenceLimitMs_;
  // The camera's silence as the log has told it: the feed's, else this
  // relay's own.
  CameraSilence ownSilence_;
  CameraSilence* const silence_;
  std::atomic<bool> readsFeed_{false};
  std::atomic<int> ownSessions_{0};
  std::atomic<bool> running_{false};
  std::atomic<bool> ended_{false};
  std::atomic<bool> threadDone_{false};
  std::atomic<bool> serverOutput_{false};
  std::atomic<int> headerRequest_{0};
  std::atomic<int> written_{0};
  // The viewer the stream goes to now; the relay thread turns it to the
  // one that asked last together with that viewer's header, so that nothing
  // of the stream reaches a viewer before its header.
  std::atomic<int> sendingTo_{0};
  StopSignal stop_;
  std::thread thread_;  // controller's thread only

  std::mutex mutex_;
  int viewer_;               // under mutex_
  float keepAliveSeconds_ = 0;  // under mutex_
  std::shared_ptr<LiveFeedReader> reader_;  // under mutex_; a stop closes it
};
