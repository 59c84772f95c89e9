// This PC's screen in camera mode: owns the capture controller and, through
// the device-host controller, the relays and the LAN server; shows the local
// preview under a top and a bottom bar of controls and the camera's state
// (stopped, idle, recording, motion, sound); announces the camera on the LAN
// every second, keeps its record in step with the server and plays the
// talk-back audio that viewers send. Shown upright in the landscape window
// it turns while it shows. UI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "cocos2d.h"
#include "core/bus/EventCustomDelegate.h"
#include "ui/frame/BaseLayout.h"

class CameraController;
class CameraPlayer;
class SelectItem;

class CameraMain : public BaseLayout, public abm::EventCustomDelegate {
 public:
  static constexpr float kBarHeight = 80.0f;
  static constexpr float kBarSeconds = 5.0f;
  static constexpr float kBarSlideSeconds = 0.5f;
  static constexpr float kIdleSeconds = 60.0f;
  static constexpr float kAnnounceSeconds = 1.0f;
  static constexpr float kReportDelaySeconds = 1.0f;
  static constexpr const char* kLanName = "quillmarsh_camera";
  static constexpr const char* kBackCamera = "Back Camera";
  static constexpr const char* kFrontCamera = "Front Camera";
  // The largest talk-back sound a viewer may send in one body.
  static constexpr size_t kMaxTalkBackBytes = 8192;
  // Talk-back waiting for the speaker: 16 packets of 1024 samples, 2 s at
  // 8000 Hz, for either form (an AAC frame or a PCM piece holds 1024).
  static constexpr int kMaxQueuedTalkPackets = 16;

  // What the screen opens above its own room, set by the application; each
  // screen gets this one to return to.
  struct Hooks {
    std::function<cocos2d::ui::Layout*(const cocos2d::Size& size, CameraMain* returnTo)> cameraSettings;
    std::function<cocos2d::ui::Layout*(const cocos2d::Size& size, CameraMain* returnTo)> hubHome;
    // Takes the security system's pending alarm (true once per alarm).
    std::function<bool()> takeSecurityAlarm;
    // Builds the capture controller; empty: CameraController::create.
    std::function<CameraController*(CameraPlayer* preview)> makeController;
  };
  static void setHooks(Hooks hooks);

  // A new scene holding the screen at the window size; null when it cannot
  // be built.
  static cocos2d::Scene* createScene();
  static CameraMain* create(const cocos2d::Size& windowSize);
  bool initWithSize(const cocos2d::Size& windowSize);
  void buildUi();

  void onEnter() override;
  void onExit() override;
  void onEvent(EventCustonServerFrame* frame) override;
  void update(float dt) override;
  void onBackKey() override;

  void applyCameraParameters();
  void reloadCameraSettings();
  void stopCamera();
  void setLiveState(bool live);

  // The size chosen from a size list when the record sets none: the first
  // "w:h" whose height is below 721; -1 when none.
  static int defaultCaptureIndex(const std::vector<std::string>& sizes);
  // Bits per second of a "video_level"; 0 keeps the bitrate.
  static int bitrateOfLevel(int level);

  // What the screen shows, for tests.
  CameraController* controller() const { return controller_; }
  std::string statusText() const;
  bool showsNoCamera() const;
  bool barsShown() const { return barTimer_ >= 0; }
  bool isLiveSelected() const;
  float reportTimer() const { return reportTimer_; }

 protected:
  CameraMain() = default;
  ~CameraMain() override;

 private:
  static Hooks& hooks();
  void buildBars();
  SelectItem* addItem(cocos2d::Node* bar, const std::string& name, const std::string& on,
                      const std::string& off, float x, const std::function<void()>& action);
  cocos2d::ui::Button* addButton(cocos2d::Node* bar, const std::string& name, const std::string& image, float x,
                                 const std::function<void()>& action);
  void createController();
  void onTalkBack(const std::string& body);
  void onCameraEdit(EventCustonServerFrame* frame);
  void onNetError(const std::string& body);
  void updateBars(float dt);
  void updateIdle(float dt);
  void updateReport(float dt);
  void updateSecurityAlarm();
  void updateAnnouncement(float dt);
  void updateStatus();
  void showBars(bool shown);
  void touchedControl();
  void toggleCamera();
  void toggleTorch();
  void toggleLive();
  void openAbove(bool settings);
  int cameraId() const;

  // The portrait window's size, which the window takes back when the
  // screen goes: the size the screens it opens are made for.
  cocos2d::Size portraitSize_;
  CameraController* controller_ = nullptr;  // owned
  uint64_t hostSerial_ = 0;                  // the device-host controller made for this screen
  CameraPlayer* preview_ = nullptr;         // retained
  cocos2d::ui::ImageView* recIcon_ = nullptr;
  cocos2d::ui::Text* statusLabel_ = nullptr;
  cocos2d::ui::Text* stats_ = nullptr;
  cocos2d::ui::Text* noCamera_ = nullptr;
  cocos2d::Node* timeText_ = nullptr;
  cocos2d::ui::Layout* topBar_ = nullptr;
  cocos2d::ui::Layout* bottomBar_ = nullptr;
  SelectItem* torchItem_ = nullptr;
  SelectItem* cameraItem_ = nullptr;
  SelectItem* liveItem_ = nullptr;
  cocos2d::EventListenerTouchOneByOne* touchListener_ = nullptr;

  bool liveShown_ = false;
  bool useBackCamera_ = false;
  bool torchOn_ = false;
  bool hasAudio_ = false;
  bool barsMoving_ = false;
  float barTimer_ = kBarSeconds;
  int orientation_ = 1;
  float idleTimer_ = 0;
  float reportTimer_ = 0;
  float announceTimer_ = 0;
  unsigned talkDropped_ = 0;
};
