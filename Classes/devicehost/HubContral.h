// The device host's controller while this PC is a camera (mode 2) or a hub
// (mode 3): answers the viewers' stream requests (frame 83) with the relay
// of this PC's camera or relays of the hub's IP cameras, runs the P2P output
// and, in camera mode, the LAN stream server; keeps the per-camera alarm
// countdowns, the siren, the hub record's edits and the talk-back watchdog;
// and, running for months, hands the memory its streams freed back.
//
// Threads: frames, the 0.1 s tick ("HubContralupdateData"), creation and
// destruction on the UI thread; startP2PPlay/stopP2PPlay/p2pPlayAck on the
// P2P receive thread; raiseAlarm and the alarm hooks on detection threads.
// The alarm countdowns have one lock, the P2P output another; callers off the
// UI thread reach the controller through withInstance, which keeps it alive
// for the call.
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "core/base/LinuxLock.h"
#include "core/bus/EventCustomDelegate.h"
#include "core/session/CameraInfo.h"

class ConstRecordingClient;
class EncryptVideoB2Client;
class EncryptVideoClient;
class LivePacketFeed;
class LocalRecordingClient;
class LocalServer;
class RecordingClient;

class HubContral : public abm::EventCustomDelegate {
 public:
  // An alarm keeps running this long after its last rising edge.
  static constexpr float kAlarmSeconds = 3.0f;
  static constexpr const char* kUpdateJob = "HubContralupdateData";
  static constexpr float kUpdateInterval = 0.1f;
  static constexpr float kManagementSeconds = 2.0f;
  // This PC's camera has pictures to give while its last one is this
  // recent: the slowest capture rate (one a second) with room for a key
  // frame's longer encode, and more than one management pass.
  static constexpr int64_t kPictureWindowUs = 5'000'000;
  // Talk-back that stopped sending (state 1, nothing queued) and a talk state
  // left at 0 both end as "talk-back ended" (2) after these.
  static constexpr float kTalkSilentSeconds = 15.0f;
  static constexpr float kTalkUnusedSeconds = 10.0f;
  static constexpr int kLocalStorageMiB = 100;
  // The type of an IP camera recorded by this hub.
  static constexpr int kHubCameraType = 2;

  // Creates the controller on first use (UI thread) and starts it; one made
  // while the account was in another mode is destroyed and made anew.
  static HubContral* getInstance();
  // The controller when one exists (any thread); null otherwise.
  static HubContral* existing();
  // Runs fn with the controller, which cannot be destroyed meanwhile; false
  // (fn not run) when none exists. fn must not destroy it.
  static bool withInstance(const std::function<void(HubContral&)>& fn);
  // Destroys the controller (UI thread): the LAN server's port is free when
  // this returns, every worker thread joined. With a serial, only the
  // controller that serial names (not one made since).
  static void destroyInstance(uint64_t onlySerial = 0);
  // Destroys the controller as sign-out and mode changes do: like
  // destroyInstance, but the link's data channel stays open for the session
  // that follows.
  static void endForNewSession();
  // The serial of the controller now existing (0: none); each controller
  // made gets a new one.
  static uint64_t instanceSerial();

  void onEvent(EventCustonServerFrame* frame) override;
  void updateData(float dt);

  void raiseAlarm(int cameraId);
  // Seconds left of the camera's alarm; 0 when none runs.
  float getAlarmCountdown(int cameraId);
  bool hasAlarm(int cameraId) { return getAlarmCountdown(cameraId) > 0; }

  // Mark a running continuous recording as alarmed when this PC camera's
  // "alarm_mode" asks for that cause: motion 1 or 3, face 4, sound 2 or 3.
  void onMotionAlarm();
  void onFaceAlarm();
  void onSoundAlarm();
  static bool alarmModeCovers(int alarmMode, int cause);
  enum AlarmCause { kCauseMotion = 1, kCauseSound = 2, kCauseFace = 4 };
  // The motion byte a recorder starts with: 1 while an alarm it would have
  // been told of still goes on (its rising edge came before the start).
  // This PC's recorder hears the causes its "alarm_mode" covers; a hub
  // camera's recorder every alarm of its camera.
  uint8_t ownRecorderMotion();
  uint8_t hubRecorderMotion(int cameraId);

  // The "Rec" mark. While the account records to a cloud store: this PC's
  // recorder or a hub camera's recorder runs for that camera and is writing
  // its footage (in its schedule, the stream's units arriving). Otherwise:
  // this PC's relay or a hub-camera relay streams it.
  bool isCameraRecording(int cameraId);
  // Recording types whose recorders this controller runs: S3, B2, Drive.
  static bool recordsToCloud(int recordingType);

  // P2P output of this PC's camera (P2P receive thread).
  void startP2PPlay();
  void stopP2PPlay();
  void p2pPlayAck();
  bool isP2PPlaying();

  // Switches the viewer output of the relays of that camera off.
  void stopCameraP2P(int cameraId);
  // The cloud recorder of this PC's camera sends at its full bitrate again.
  void resetBitrateRatio();
  // Test view: the cloud recorder of this PC's camera (null when none).
  ConstRecordingClient* cloudRecorder();
  // Test view: the cloud recorder of one of the hub's cameras.
  EncryptVideoB2Client* hubRecorder(int cameraId);

  // The RTSP address of a hub camera from the account's record (empty when
  // the record cannot be relayed). User name and password are
  // percent-encoded. ownCamera/localStreamPassword: this PC's camera record
  // and local stream password, for cameras of type 1.
  static std::string streamAddress(const CameraInfo& camera, const CameraInfo& ownCamera,
                                   const std::string& localStreamPassword);
  // The same for the account's current record of a camera ("" when it has
  // none or no address): a hub recorder asks it before each new session.
  static std::string hubCameraAddress(int cameraId);
  static std::string percentEncode(const std::string& text);

  // The LAN server's port in camera mode: 18080; tests use 0 (ephemeral).
  static void setServerPort(int port);
  // Test view.
  RecordingClient* cameraRelay() { return cameraRelay_.get(); }
  EncryptVideoClient* hubRelay(int cameraId) { return activeRelay(cameraId); }
  int localServerPort();
  bool isLocalServerRunning();
  // Test hook: no alarms, no outputs.
  void resetForTest();

 private:
  HubContral();
  ~HubContral() override;
  void start();

  void onChannelSignal(EventCustonServerFrame* frame);
  void startOwnRelay(int viewer, int cameraId);
  // False (nothing started, no answer) when the camera is not one of this
  // hub's or cannot be relayed.
  bool startHubRelay(int viewer, int cameraId);
  EncryptVideoClient* activeRelay(int cameraId);
  // The live feed of one of the hub's cameras, made on first use: its
  // recorder fills it, its viewers' relays read it; a relay keeps it when
  // the recorder goes and so sees the next one's session.
  std::shared_ptr<LivePacketFeed> liveFeed(int cameraId);
  void keepAlive(int cameraId);
  void stopRelay(int cameraId);
  void onSecurityBroadcast(const std::string& body);
  void onHubEdit(EventCustonServerFrame* frame);
  void answer(EventCustonServerFrame* frame, int status);

  void tickRelays(float dt);
  void manageRecorders(float dt);
  void manageOwnRecorder(bool wanted);
  void manageHubRecorders(bool wanted);
  void onB2Credentials(EventCustonServerFrame* frame);
  void tickAlarms(float dt);
  void tickTalkState(float dt);
  void tickHeap(float dt);
  void markAlarmedRecording(int cause);

  LinuxLock alarmLock_;
  std::map<int, float> alarms_;  // camera id -> seconds left

  // UI thread only.
  std::list<std::unique_ptr<EncryptVideoClient>> activeRelays_;
  std::list<std::unique_ptr<EncryptVideoClient>> retiredRelays_;
  std::unique_ptr<RecordingClient> cameraRelay_;
  std::unique_ptr<LocalServer> localServer_;
  std::map<int, std::shared_ptr<LivePacketFeed>> liveFeeds_;
  int mode_ = 0;  // the account's mode it was made for
  uint64_t serial_ = 0;
  bool keepDataChannel_ = false;  // set just before an endForNewSession
  float talkTimer_ = 0;
  float managementTimer_ = 0;
  float releaseTimer_ = 0;  // time since the allocator last gave free pages back
  bool driveMode_ = false;  // the local store's Drive mode as last set here
  int lastTalkState_ = -1;

  // Made on the UI thread once recording is asked for, kept until the
  // controller goes; alarms reach it from detection threads.
  std::mutex recorderMutex_;
  std::unique_ptr<ConstRecordingClient> ownRecorder_;  // under recorderMutex_
  std::map<int, std::unique_ptr<EncryptVideoB2Client>> hubRecorders_;  // under recorderMutex_

  // The P2P thread starts and stops the output while the UI thread may be
  // destroying the controller.
  std::mutex p2pMutex_;
  std::unique_ptr<LocalRecordingClient> p2pOutput_;  // under p2pMutex_
};
