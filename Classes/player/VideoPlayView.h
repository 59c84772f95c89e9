// The camera screen: one camera of the account live, through the gateway
// relay or a PC camera's LAN stream, with its picture, title and status.
// Widgets, routes and signalling live on the UI thread; the network threads
// reach only the LiveStreamTarget it registers (receiver and frame queue),
// and the players' threads are joined when a route stops or the screen
// leaves, so nothing runs for the screen after onExit.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "cocos2d.h"
#include "core/bus/EventCustomDelegate.h"
#include "core/media/StreamHeader.h"
#include "core/session/CameraInfo.h"
#include "player/decode/AudioOutput.h"
#include "player/render/CameraThumbnail.h"
#include "player/decode/FrameQueue.h"
#include "player/live/LanStreamProbe.h"
#include "player/live/LiveRouteChoice.h"
#include "player/live/Microphone.h"
#include "player/live/TalkUplink.h"
#include "player/live/LiveStreamTarget.h"
#include "player/decode/MediaFrame.h"
#include "player/history/RecordedClipAddress.h"
#include "player/live/RelaySignalling.h"
#include "player/history/StripOwner.h"
#include "player/live/SwipeDetector.h"
#include "ui/dialogs/AwaitedReply.h"
#include "ui/frame/BaseLayout.h"
#include "ui/widgets/SelectItem.h"

class LanStreamViewSink;
class RecordedPlayback;
class RecordedPreview;
class RecordingScrollView;
class RecordingTimeline;
class SelectTimeView;
class SliderLayout;
class StreamRecorder;
class TimelapsePlayback;
class VideoSpeedPlay;
struct RecordingQuery;
class LinuxTcpClient;
class UrlStreamReader;
class VideoPlayer2;
struct PushAudioInfo;
struct PushStreamInfo;
struct UrlStreamInfo;

class VideoPlayView : public BaseLayout, public abm::EventCustomDelegate, public StripOwner {
 public:
  static constexpr const char* kViewName = "VideoPlayView";
  static constexpr const char* kModuleName = "Video";
  // The PC camera's local stream server has this long to send its header.
  static constexpr float kLanWatchdogSeconds = 5.f;
  // A relay or LAN stream that sends nothing for this long has stopped.
  static constexpr float kStreamSilenceSeconds = 6.f;
  // A start time below this is in seconds (epoch ms passed it in 1970).
  static constexpr int64_t kSecondsLimit = 5000000000LL;
  // Start times further ahead than this are taken as now.
  static constexpr int64_t kMaxFutureMs = 24LL * 3600 * 1000;
  static constexpr int kTagBackground = 100;

  // Makes the device the live sound plays through (tests record instead).
  using AudioOutputFactory = std::function<std::unique_ptr<AudioOutput>()>;
  static void setAudioOutputFactory(AudioOutputFactory factory);
  // Makes the talk-back microphone (tests inject a tone).
  using MicrophoneFactory = std::function<std::unique_ptr<Microphone>()>;
  static void setMicrophoneFactory(MicrophoneFactory factory);
  // The port of a PC camera's local stream server (0: the fixed 18080);
  // tests move it off the fixed one.
  static void setLanStreamPort(int port);
  // Where recordings of the local test stores are fetched from (empty in a
  // release build), and the fixed store hosts.
  static void setRecordingStores(RecordedClipAddress::Config config);

  // Screens of other rooms this one opens; installed by the shell. A
  // missing one leaves the screen where it is.
  struct Hooks {
    using CameraScreen = std::function<cocos2d::ui::Layout*(const cocos2d::Size&, const CameraInfo&)>;
    CameraScreen firmwareUpdate;  // the camera's firmware update
    CameraScreen cameraSettings;  // the settings of a camera of the account's PCs
    CameraScreen cameraForm;      // the record of any other camera
    CameraScreen cameraEvents;    // the camera's event list
  };
  static void setHooks(Hooks hooks);

  static VideoPlayView* create(const cocos2d::Size& size, const CameraInfo& camera, bool startInHistory,
                               int64_t startTime, bool callMode);
  // Epoch ms from a caller's start time: seconds are scaled, nothing at or
  // below 0 nor far in the future is believed (now instead).
  static int64_t normaliseStartTime(int64_t startTime, int64_t nowMs);
  ~VideoPlayView() override;

  virtual bool buildUI(const cocos2d::Size& size, const CameraInfo& camera, bool startInHistory, int64_t startTime,
                       bool callMode);
  void onEnter() override;
  void onExit() override;
  void update(float dt) override;
  void onEvent(EventCustonServerFrame* frame) override;
  void onBack(cocos2d::Ref* sender) override;

  // What tests and the shell read.
  const CameraInfo& camera() const { return camera_; }
  LiveRoute route() const { return route_; }
  // A camera behind a hub is being probed; no road is chosen yet.
  bool probing() const { return awaitingProbe_; }
  const UrlStreamReader* urlReader() const { return urlReader_.get(); }
  bool isStreaming() const { return streaming_; }
  bool isLiveMode() const { return liveMode_; }
  int64_t historyTime() const { return historyTime_; }
  const RelaySignalling& relay() const { return relay_; }
  VideoPlayer2* player() const { return videoPlayer_; }
  const RecordingTimeline* timeline() const { return timeline_.get(); }
  const RecordedPlayback* recordedPlayback() const { return recorded_.get(); }
  SliderLayout* slider() const { return slider_; }
  bool isHistoryRequested() const { return historyRequested_; }
  bool isTimelapseMode() const { return timelapseMode_; }
  const TimelapsePlayback* timelapse() const { return timelapse_.get(); }
  const RecordedPreview* preview() const { return preview_.get(); }
  // The recorded-footage player of timelapse and drag previews, while one
  // is on the picture.
  VideoSpeedPlay* recordPlayer() const { return speedPlayer_; }
  // Epoch ms of the picture shown (history) as the title tells it.
  int64_t shownTime() const { return shownTimeMs_; }
  // Time navigation: a page back, a page on (the end of the last clip
  // comes here too), back to live.
  void onBackPageButton();
  void onNextPageButton();
  void onGoLiveButton();
  // Timelapse: the step chooser (not while live), or back to history at
  // the same place when timelapse plays.
  void onTimelapseButton();
  void onTimelapseRangePicked(SelectTimeView* chooser);
  SelectTimeView* timelapseChooser() const { return timeChooser_; }
  // The calendar picks a time to play from (epoch ms).
  void onCalendarButton();
  void onCalendarPicked(int64_t ms);
  std::string statusText() const;
  bool soundOn() const { return soundOn_; }
  void toggleSound();
  bool isCameraOn() const { return isLive_; }
  // Asks the camera to switch itself on or off (camera edit 34 to its
  // address); the switch shows the new state only once the camera agrees.
  void onLiveSwitch();
  bool ptzCapable() const { return ptzCapable_; }
  // Tells the camera to turn (PTZ 40 to its address) when it can.
  void sendPtz(int direction);
  // For a moment, four arrows over the picture move out and back: the
  // ways a swipe turns the camera. Not in a call.
  static constexpr const char* kPtzHintName = "ptzHint";
  static constexpr float kPtzHintSeconds = 1.5f;
  void showPtzHint();
  // The camera reported no recordings of its own (device command 10).
  bool noSdCard() const { return noSdCard_; }
  int64_t sdFirstFileTime() const { return sdFirstFileTime_; }
  // Asks the camera to fetch its new firmware and opens the update screen.
  void onFirmwareUpdateConfirmed();
  // The activity report (14) the service keeps of what a user watches.
  void logActivity(const std::string& activity);
  // With the time (epoch ms) of the recording it is about.
  void logActivity(const std::string& activity, int64_t timeMs);
  // Picture zoom, 1 to kZoomLimit; the picture always covers its frame.
  static constexpr float kZoomLimit = 3.f;
  void pinchZoom(float scale);
  // Zooms to twice around a point of the frame (frame space), or back to 1.
  void zoomAtPoint(const cocos2d::Vec2& point);
  float zoomScale() const { return zoomScale_; }
  // Two-way talk with a PC camera (80 to its address): start or stop.
  void toggleTalk();
  bool talkOn() const { return talkOn_; }
  void onSettingsButton();
  void onEventsButton();
  // The record button: after the user agrees, what plays is saved to the
  // user's videos folder until a second tap, leaving the screen or a
  // switch between live and recorded ends the file.
  void onRecordButton();
  bool isSaving() const { return recorder_ != nullptr; }
  // The name a saved video of this camera takes: the camera's name made
  // safe for a file name, then the local date and time it started.
  static std::string savedVideoName(const std::string& cameraName, int64_t epochMs);
  // Places the controls for the screen's size and mode.
  void layoutControls();
  const std::shared_ptr<LiveStreamTarget>& target() const { return target_; }
  // The frames between the network (or the recorded-file engine) and the
  // players: the target's queue, shared with the network threads.
  const std::shared_ptr<FrameQueue>& frameQueue() const { return target_->frames(); }
  // The recording timeline strip and what it asks of the screen.
  RecordingScrollView* timelineStrip() const { return timelineStrip_; }
  const RecordedClip* stripClipAt(int64_t t, bool* offline) const override;
  uint64_t stripRevision() const override;
  bool fetchStripThumbnail(const RecordedClip& clip, int index, NetCameraFileV3::DataCallback callback) override;
  void playFromStrip(int64_t t) override;
  // The slider's place for a tap on the strip at t (epoch s) in a clip and
  // page starting at those seconds: some seconds of lead-in before the
  // tapped time, or before the clip when it was tapped near its start.
  static int64_t tapSliderValue(int64_t t, int64_t clipStart, int64_t pageStart);
  // Waits for the camera's picture file of this screen to be written.
  bool thumbnailWritten() {
    thumbnail_.join();
    return thumbnail_.written();
  }

 private:
  void buildWidgets();
  void buildTopBar();
  void buildTimeButtons();
  cocos2d::ui::Layout* makeBar(const char* name, uint8_t opacity);
  void placeSideBar(cocos2d::ui::Layout* bar, float x);
  void layoutTitle();
  void layoutCall();
  void readParameters();
  void startPlay(bool fresh);
  void startRelay();
  void startLan();
  void startRtsp();
  void tickRtsp();
  void startProbe();
  void tickProbe();
  void prepareReception();
  void stopRelayPlay();
  void stopDirectPlay();
  void handleRelay(RelaySignalling::Action action);
  void tickLan(float dt);
  void onLanConnectFailed();
  void watchStreamSilence(float dt);
  void tickRemovedFile();
  void restartStoppedRoad();
  void giveUp();
  bool sendSignal(int command);
  void onSignalFrame(EventCustonServerFrame* frame);
  void onCameraEditReply(EventCustonServerFrame* frame);
  void endSwitchWait(const char* why);
  void tickSwitchWait(float dt);
  void onCameraChanged(EventCustonServerFrame* frame);
  void askToSwitchOn();
  void applyParameters(const std::string& parameters);
  void listenForSwipes();
  void onMediaFrame(EventCustonServerFrame* frame);
  void onStreamHeader(const uint8_t* payload, size_t length);
  bool startStreamPlayer(const t_VideoHeader& header, const std::string& videoExtradata,
                         const std::string& audioExtradata, bool live = true);
  bool startPlayers(const PushStreamInfo& video, const PushAudioInfo& audio, bool live);
  void createTimeline();
  bool ensureTimeline();
  void startHistoryMode();
  void tickHistory(float dt);
  void followPlayback();
  void followLive();
  void showPresent();
  void clearPicture();
  void revealPicture();
  void addTickMarks();
  void sendTimelineRequest(const RecordingQuery& query);
  void onRecordingReply(EventCustonServerFrame* frame);
  void onTimelineEvents(EventCustonServerFrame* frame);
  void goToHistoryTime(bool firstClipFallback);
  void setupSliderForPage();
  void startHistory();
  void enterLive();
  void leaveLive();
  void showLiveState();
  void stopPlayersForHistory();
  void showTimeStatus(int64_t seconds);
  void setTitleTime(int64_t ms);
  void onSliderMoved();
  void onSliderEnded();
  void stopRecordedPlay();
  void startTimelapse();
  void createRecordedPlayers();
  bool startRecordPlayer(const t_VideoHeader& header, const std::string& videoExtradata);
  void stopRecordPlayer();
  void hideLivePlayer();
  void onPreviewShown(const t_VideoHeader& header, const std::string& videoExtradata, MediaFrame frame);
  void showPlaybackStep(int seconds);
  void setTimelapseButton(bool on);
  void setStatusText(const std::string& text);
  void showWaiting();
  void hideWaiting();
  void startSound(const PushAudioInfo& info);
  void askSdRecordings();
  void startTalk();
  void stopTalk();
  void sendTalk();
  void onTalkReply(EventCustonServerFrame* frame);
  void buildRecordButton();
  void placeRecordButton();
  void startSaving();
  void endSaving();
  void tickSaving();
  void finishSaving();
  void showSaving(bool saving);
  void openCameraScreen(const Hooks::CameraScreen& screen, const char* viewName, const char* moduleName);
  void onDeviceCommandReply(EventCustonServerFrame* frame);
  void offerFirmware();
  bool leaveForSiren();
  void onPinchMove();
  bool showsPicture() const;
  void onSingleTouchBegan(cocos2d::Touch* touch);
  void onSingleTouchMoved(cocos2d::Touch* touch);
  void panBy(const cocos2d::Vec2& delta);
  void clampPicture();
  std::string mediaKey() const;
  void createTimelineStrip(const cocos2d::Size& size);
  void placeTimelineStrip();
  void tickTimelineStrip(float dt);
  void followOnStrip(int64_t ms);
  void onTimelineMoveBegan();
  void onTimelineReleased();
  void previewAtTimeline();
  bool selectPageAtTimeline(int64_t t);
  void playAtTimelineTime(int64_t t);
  void leaveTimelineStrip();

  CameraInfo camera_;
  bool historyRequested_ = false;
  int64_t historyTime_ = 0;
  bool callMode_ = false;
  // From the camera's parameters, read once.
  bool isLive_ = false;
  bool rotated180_ = false;
  std::string serial_;
  bool swipeEnabled_ = false;
  bool ptzCapable_ = false;
  bool talkKeepsSound_ = false;
  bool videoSaveLocal_ = false;
  std::string firmware_;
  std::string model_;
  SwipeDetector swipe_;
  bool noSdCard_ = false;
  int64_t sdFirstFileTime_ = 0;
  bool sdQueryPending_ = false;
  bool leftForSiren_ = false;
  // Zoom: the holder is scaled and moved inside the clipping frame.
  float zoomScale_ = 1.f;
  float pinchBaseScale_ = 1.f;
  float tapClock_ = 1.f;  // seconds since the last tap, counted up to 1
  bool pinching_ = false;
  float pinchStartDistance_ = 0;
  bool tapPairOpen_ = false;  // the last tap may be the first of a double tap
  std::map<int, cocos2d::Vec2> touches_;  // the fingers down on the picture, by id

  cocos2d::ui::Layout* videoFrame_ = nullptr;
  cocos2d::ui::Layout* videoHolder_ = nullptr;
  cocos2d::ui::Text* titleText_ = nullptr;
  cocos2d::ui::Text* statusLabel_ = nullptr;
  cocos2d::ui::Text* noSdText_ = nullptr;
  // The portrait window's size, which the window takes back when the
  // screen goes: the size the screens it opens are made for.
  cocos2d::Size screenSize_;
  cocos2d::ui::Layout* bottomBar_ = nullptr;
  cocos2d::ui::Layout* leftBar_ = nullptr;   // back, settings, events
  cocos2d::ui::Layout* rightBar_ = nullptr;  // sound and the time buttons
  cocos2d::ui::Layout* titlePanel_ = nullptr;
  cocos2d::ui::Text* nameText_ = nullptr;
  cocos2d::ui::Button* micButton_ = nullptr;
  cocos2d::ui::Button* backButton_ = nullptr;
  cocos2d::ui::Button* settingsButton_ = nullptr;
  cocos2d::ui::Button* eventsButton_ = nullptr;
  cocos2d::ui::Button* hangUpButton_ = nullptr;
  // Talk: the microphone's thread queues into talkUplink_ only; the UI
  // thread sends. Stopping joins the microphone before the end is sent.
  bool talkOn_ = false;
  bool talkMutedSound_ = false;
  std::unique_ptr<Microphone> microphone_;
  TalkUplink talkUplink_;
  cocos2d::ui::Button* soundButton_ = nullptr;
  SelectItem* liveSwitch_ = nullptr;  // cameras of type 1 only
  AwaitedReply awaited_;
  bool switchPending_ = false;
  float switchWaited_ = 0;  // seconds the switch has waited for its answer
  bool switchTo_ = false;
  bool soundOn_ = false;  // the screen opens with the sound off
  VideoPlayer2* videoPlayer_ = nullptr;  // child of videoHolder_

  std::shared_ptr<LiveStreamTarget> target_;
  LiveRoute route_ = LiveRoute::kRelay;
  bool liveMode_ = false;
  bool streaming_ = false;
  bool entered_ = false;
  RelaySignalling relay_;
  bool lanReachable_ = false;
  std::string lanAddress_;
  uint32_t lanGeneration_ = 0;
  float streamSilence_ = 0;   // seconds without a frame while streaming
  uint64_t lastOffered_ = 0;  // the frame queue's count of offered frames
  bool lanWatchdogArmed_ = false;
  float lanWatchdogLeft_ = 0;
  // The sink outlives the client: the client's thread calls it until the
  // client's destructor has joined that thread.
  std::unique_ptr<LanStreamViewSink> lanSink_;
  std::unique_ptr<LinuxTcpClient> lanClient_;
  // The camera's own stream (RTSP road); its thread pushes into target_'s
  // queue only, and is joined when the road stops.
  std::unique_ptr<UrlStreamReader> urlReader_;
  // IP cameras behind a hub: whether their stream answers from here; the
  // road is chosen once it has.
  LanStreamProbe lanProbe_;
  bool awaitingProbe_ = false;
  CameraThumbnail thumbnail_;
  std::unique_ptr<RecordingTimeline> timeline_;
  std::unique_ptr<RecordedPlayback> recorded_;
  std::unique_ptr<TimelapsePlayback> timelapse_;
  std::unique_ptr<RecordedPreview> preview_;
  bool timelapseMode_ = false;
  int timelapseStep_ = 0;
  SelectTimeView* timeChooser_ = nullptr;  // retained for the screen's life
  cocos2d::ui::Button* timelapseButton_ = nullptr;
  VideoSpeedPlay* speedPlayer_ = nullptr;  // child of videoHolder_ while shown
  std::string recordDescription_;          // what speedPlayer_ decodes with
  SliderLayout* slider_ = nullptr;
  std::vector<cocos2d::ui::Button*> timeButtons_;
  bool sliderDragging_ = false;
  int64_t shownTimeMs_ = 0;
  uint64_t livePicturesSeen_ = 0;  // the live player's count at the last title
  // Between live and recorded the player's last picture belongs to the
  // mode just left: it stays hidden until the new run draws past this count.
  bool pictureStale_ = false;
  uint64_t stalePictures_ = 0;
  int sliderGeneration_ = -1;  // the page whose tick marks the slider shows
  // Frames handed to the player, oldest first, until their picture shows.
  std::deque<FrameQueue::TimeLogEntry> playedLog_;
  uint32_t clipBasePosition_ = 0;  // record time of the shown clip's first picture
  uint32_t playedPosition_ = 0;    // record time of the picture shown
  RecordingScrollView* timelineStrip_ = nullptr;  // child of the view
  bool stripDragging_ = false;  // the strip is dragged and shows previews
  float stripPreviewClock_ = 0;
  int stripPreviewGeneration_ = -1;  // the page the drag's previews draw from
  int64_t stripEarliest_ = 0;        // epoch s told to the strip
  // Saving: the recorder taps the live player's run it started on; what
  // that run plays, as its start described it.
  cocos2d::ui::Button* recordButton_ = nullptr;  // in the top bar
  std::shared_ptr<StreamRecorder> recorder_;
  std::string saveFolder_;
  bool savingLive_ = false;  // live when the save started
  bool saveEnding_ = false;  // asked to stop, the writer is finishing
  std::shared_ptr<const PushStreamInfo> playedVideo_;
  std::shared_ptr<const PushAudioInfo> playedAudio_;
};
