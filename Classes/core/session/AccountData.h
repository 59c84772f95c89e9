// The process-wide session store: ids, token and keys of the signed-in
// session, the account's cameras, hubs, schedules and regions, LAN devices,
// cloud credentials, the last detection picture and delayed calls.
// UI thread mostly; the gateway link's threads read the session properties
// and the LAN thread fills the LAN list, so every field group has its lock.
#pragma once

#include <cstdint>
#include <atomic>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <vector>

#include <json/value.h>

#include "core/base/AccountMode.h"
#include "core/base/DelayedCall.h"
#include "core/base/LinuxLock.h"
#include "core/session/CameraInfo.h"
#include "core/session/HubInfo.h"
#include "core/session/LanDeviceInfo.h"
#include "core/session/ScheduleInfo.h"
#include "core/session/SelectOption.h"
#include "core/session/UserInfo.h"

class CameraController;
class CameraData;
class CameraMain;
class HubData;

// The server names Google Drive "google_drive"; its tokens come with reply
// 136.
enum RecordingType { kRecordingUnknown = 0, kRecordingS3Remote = 1, kRecordingS3Local = 2,
                     kRecordingB2 = 3, kRecordingGoogleDrive = 4 };

class AccountData {
 public:
  static AccountData* getInstance();
  // Test hook: a fresh store (constructor and init again). Only for tests,
  // with no other thread using the store.
  static void resetInstanceForTest();

  // What the login reply and a sign-out tell the security state, which lives
  // with the security screens; the application shell sets these. UI thread.
  struct SecurityHooks {
    std::function<void(int armLevel, int armStatus)> panelState;
    std::function<void()> signedOut;
  };
  static void setSecurityHooks(SecurityHooks hooks);

  // Ends this PC's device host (camera or hub workers): run on every
  // sign-out and every change of mode, before the session changes, so that
  // nothing of one account or mode keeps running into the next. UI thread.
  static void setDeviceHostEndHook(std::function<void()> hook);

  // --- Properties (getters return copies) ---------------------------------
  virtual int getUserId();
  virtual void setUserId(int id);
  virtual int getAccountId();
  virtual void setAccountId(int id);
  virtual int getSessionUserId();
  virtual void setSessionUserId(int id);
  virtual std::string getAuthKey();
  virtual void setAuthKey(const std::string& key);
  virtual std::string getToken();
  virtual void setToken(const std::string& token);
  virtual std::string getDeviceKey();
  virtual void setDeviceKey(const std::string& key);
  virtual UserInfo getUserInfo();
  virtual void setUserInfo(const UserInfo& info);
  virtual bool isAlarmShown();
  virtual void setAlarmShown(bool shown);
  virtual std::string getFtpPassword();
  virtual void setFtpPassword(const std::string& password);
  virtual std::string getServerKey();
  virtual void setServerKey(const std::string& key);
  virtual std::string getAESKey();
  virtual void setAESKey(const std::string& key);
  virtual int getLatestVersionCode();
  virtual void setLatestVersionCode(int code);
  virtual std::string getAppUpgradeUrl();
  virtual void setAppUpgradeUrl(const std::string& url);
  virtual std::string getLocalStreamPassword();
  virtual void setLocalStreamPassword(const std::string& password);
  virtual CameraController* getLocalDeviceController();
  // Registering or clearing waits for every call running through
  // withLocalDeviceController: once the owner has cleared its controller no
  // other thread still uses it.
  virtual void setLocalDeviceController(CameraController* controller);
  // Clears the registration only while it is still that controller (a newer
  // screen may have registered its own meanwhile).
  void clearLocalDeviceController(CameraController* controller);
  // Runs fn with the registered controller, which cannot be cleared
  // meanwhile; false (fn not run) when none is registered. Any thread.
  bool withLocalDeviceController(const std::function<void(CameraController&)>& fn);
  virtual std::string getSocketId();
  virtual void setSocketId(const std::string& socketId);
  virtual uint16_t getVideoWidth();
  virtual void setVideoWidth(uint16_t width);
  virtual uint16_t getVideoHeight();
  virtual void setVideoHeight(uint16_t height);
  virtual std::string getRegion();
  virtual void setRegion(const std::string& region);
  virtual bool isDeviceListChanged();
  virtual void setDeviceListChanged(bool changed);
  virtual CameraMain* getCameraMainScreen();
  virtual void setCameraMainScreen(CameraMain* screen);
  virtual int getRecordingType();
  virtual void setRecordingType(int type);

  // Set by every login completion; read by the first screen of the session.
  bool isJustLoggedIn() const { return justLoggedIn_.load(); }
  void setJustLoggedIn(bool on) { justLoggedIn_ = on; }

  // --- Mode -------------------------------------------------------------------
  int getMode();
  // Switches the role of this PC (P2P port index; the camera list in mode 2).
  void setMode(int mode);

  // --- This PC's own device records ----------------------------------------
  // Created on first use, never destroyed (detection threads may hold them).
  CameraData* getCameraData();
  HubData* getHubData();
  CameraInfo getLocalCameraInfo();
  void setLocalCameraInfo(const std::string& cameraJson);
  std::string getHubInfoJson();
  void setLocalHubInfo(const std::string& hubJson);

  // --- Camera list -----------------------------------------------------------
  void setCameraList(const Json::Value& list);
  void parseCameraListReply(const std::string& reply);
  void updateCamera(const Json::Value& camera);
  void removeCamera(int id);
  std::list<CameraInfo> getCameraList();
  CameraInfo getCameraInfoById(int id);
  CameraInfo getCameraInfoBySerial(const std::string& serial);
  bool isCameraAddrIdUnused(int addrId);
  bool isCameraRecordingOn(int cameraId);
  // Removes the cached thumbnail "<account>_pub_<a>_<b>.png".
  void removeCameraSnapshot(int a, int b);
  // Where a camera's last picture is kept: "<account>_pub_<cameraId>_<addrId>.png"
  // in the writable folder; "" when the account id is not all digits (it
  // becomes part of a file name).
  static std::string cameraSnapshotPath(int cameraId, int addrId);

  // --- Hub list --------------------------------------------------------------
  void setHubList(const Json::Value& list);
  void parseHubListReply(const std::string& reply);
  void updateHub(const Json::Value& hub);
  void removeHub(int id);
  std::list<HubInfo> getHubList();
  HubInfo getHubInfoById(int id);

  // --- Schedules ---------------------------------------------------------------
  void setScheduleList(const std::string& reply);
  void updateSchedule(const Json::Value& schedule);
  void removeSchedule(int id);
  std::list<ScheduleInfo> getScheduleList();
  ScheduleInfo getScheduleById(int id);
  bool hasScheduleForCamera(int cameraId);
  bool isCameraInSchedule(int cameraId);
  // The same check at a given local time: weekday 1 = Monday .. 7 = Sunday.
  bool isCameraInScheduleAt(int cameraId, int weekday, int minuteOfDay);

  // --- Regions -------------------------------------------------------------------
  void setStorageRegions(const Json::Value& regions);
  std::vector<SelectOption> getStorageRegions();

  // --- Versions --------------------------------------------------------------------
  // 1, 2 or 3 when the latest version of key is newer in its first, second
  // or third number; 0 when it is not newer or unknown.
  int compareWithLatestVersion(const std::string& version, const std::string& key);
  bool isVersionAtLeast(const std::string& a, const std::string& b);

  // --- Credentials and user auth keys ------------------------------------------
  void saveCredentials(const std::string& username, const std::string& password);
  // The security code of a user of the current account, kept in the secret
  // store under "<accountId>-<userId>" (an empty code removes it).
  void setUserAuthKey(int userId, const std::string& code);
  std::string getUserAuthKey(int userId);

  // --- Delayed calls -----------------------------------------------------------------
  // False (nothing added) for an empty callback.
  bool addDelayedCall(const std::string& name, std::function<void()> callback, float seconds);
  void cancelDelayedCall(const std::string& name);

  // --- Periodic job and logout ---------------------------------------------------------
  void updateData(float dt);
  void logout();

  // --- Login reply ------------------------------------------------------------------------
  void parseLoginResponse(const std::string& reply);

  // --- LAN devices -------------------------------------------------------------------------
  void parseLanDatagram(uint8_t cmd, uint8_t type, const std::string& payload,
                        const std::string& address);
  void addOrRefreshLanDevice(LanDeviceInfo info);
  LanDeviceInfo getLanDeviceByAddress(const std::string& address);
  LanDeviceInfo getLanDeviceBySerial(const std::string& serial);
  std::list<LanDeviceInfo> getLanDeviceList();
  void setLanPairingMode(bool on);
  bool isLanPairingMode() const { return lanPairingMode_.load(); }
  int getLanPairingState();
  void setLanPairingState(int state);
  // The registry's clock (milliseconds); tests replace it.
  void setClockForTest(std::function<int64_t()> nowMs);

  // --- Detection picture --------------------------------------------------------------------
  // False (nothing stored) unless length == width x height x 4.
  bool setSnapshotData(const unsigned char* bytes, size_t length, uint32_t width, uint32_t height);
  std::string getSnapshotData(uint32_t& width, uint32_t& height);

  // --- Cloud-storage credentials -----------------------------------------------------------
  std::string getS3AccessKeyId();
  void setS3AccessKeyId(const std::string& value);
  std::string getS3Bucket();
  void setS3Bucket(const std::string& value);
  std::string getS3Region();
  void setS3Region(const std::string& value);
  std::string getS3UserName();
  void setS3UserName(const std::string& value);
  std::string getS3SecretAccessKey();
  void setS3SecretAccessKey(const std::string& value);

 protected:
  AccountData();
  virtual ~AccountData();
  bool init();

 private:
  static SecurityHooks& securityHooks();
  struct Properties {
    int userId = 0;
    int accountId = 0;
    int sessionUserId = -1;
    std::string authKey;
    std::string token;
    std::string deviceKey;
    UserInfo userInfo;
    bool alarmShown = false;
    std::string ftpPassword;
    std::string serverKey;
    std::string aesKey;
    int latestVersionCode = 0;
    std::string appUpgradeUrl;
    std::string localStreamPassword;
    CameraController* localDeviceController = nullptr;
    std::string socketId;
    uint16_t videoWidth = 0;
    uint16_t videoHeight = 0;
    std::string region;
    bool deviceListChanged = false;
    CameraMain* cameraMainScreen = nullptr;
    int recordingType = kRecordingUnknown;
    int mode = kModeSignedOut;
    CameraInfo localCamera;
    std::string localHubJson;
  };
  struct S3Credentials {
    std::string accessKeyId, bucket, region, userName, secretAccessKey;
  };

  // The properties read or written in one step under propsLock_.
  template <typename T, typename F>
  T readProps(F f) {
    std::lock_guard<LinuxLock> guard(propsLock_);
    return f(props_);
  }
  template <typename F>
  void writeProps(F f) {
    std::lock_guard<LinuxLock> guard(propsLock_);
    f(props_);
  }

  void runLanAgeing();
  void clearSessionRecords();
  void sendLoginFollowUps(int modeBefore);
  int64_t nowMs();

  float jobSeconds_ = 0.0f;  // UI thread only

  LinuxLock propsLock_;
  Properties props_;
  // Held while the registered capture controller is used off its owner's
  // thread, and while it is registered or cleared.
  std::recursive_mutex controllerUseLock_;
  bool s3Requested_ = false;  // under propsLock_: 177 already asked this session

  LinuxLock cameraLock_;
  std::list<CameraInfo> cameras_;
  LinuxLock hubLock_;
  std::list<HubInfo> hubs_;
  LinuxLock scheduleLock_;
  std::list<ScheduleInfo> schedules_;
  LinuxLock regionLock_;
  std::vector<SelectOption> regions_;

  LinuxLock lanLock_;
  std::list<LanDeviceInfo> lanDevices_;
  std::function<int64_t()> clock_;  // set before threads use the store
  std::atomic<bool> lanPairingMode_{false};
  std::atomic<bool> justLoggedIn_{false};
  LinuxLock pairingLock_;
  int lanPairingState_ = 0;

  LinuxLock delayedLock_;
  std::list<DelayedCall> delayedCalls_;

  LinuxLock pictureLock_;
  std::string picture_;
  uint32_t pictureWidth_ = 0;
  uint32_t pictureHeight_ = 0;

  LinuxLock s3Lock_;
  S3Credentials s3_;
};
