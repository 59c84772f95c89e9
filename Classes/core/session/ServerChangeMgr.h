// The request queue and the server-switch machine: requests wait until the
// current gateway server has identified this client, leave one per 0.1 s tick
// and expire after 60 s; handshake and session replies drive the machine.
// UI thread only (tick, addRequest, frame handling); the server values the
// link's threads read are published through SessionState.
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <string>

#include <json/value.h>

#include "core/bus/EventCustomDelegate.h"
#include "core/session/ServerRequest.h"

enum ServerSwitchState {
  kSwitchCheckDefault = 0,
  kSwitchGetAddrId = 1,
  kSwitchServerInfo = 2,
  kSwitchSendQueue = 3,
  kSwitchSwitching = 4,
  kSwitchServerInfoAfterSwitch = 5,
  kSwitchSendQueueAfterSwitch = 6,
};

class ServerChangeMgr : public abm::EventCustomDelegate {
 public:
  // What the queue asks of the screens, the browser and the device host's
  // storage. Unset hooks do nothing (a missing prompt counts as "not now").
  struct Hooks {
    std::function<void(const std::string& view)> refreshView;
    std::function<void()> restartSession;
    std::function<void()> goToLogin;
    std::function<void(std::function<void()> ok, std::function<void()> cancel)> confirmUpgrade;
    std::function<void(const std::string& url)> openURL;
    std::function<void(const std::string& access, const std::string& refresh,
                       const std::string& folderId)>
        driveTokens;
  };

  static ServerChangeMgr* getInstance();
  // Test hook: a fresh queue built from the current settings store.
  static void resetInstanceForTest();

  static void setHooks(Hooks hooks);
  // What is installed now, for a caller that swaps its own in for a while
  // and puts the shell's back afterwards.
  static Hooks currentHooks();
  // Wall-clock seconds; tests replace it.
  static void setClock(std::function<int64_t()> nowSeconds);

  bool addRequest(uint8_t cmd, uint8_t type, const std::string& body, int mode, int target,
                  const std::string& extra = "");
  void clearRequests();
  // Drops every queued request of this command; how many there were.
  size_t removeRequests(uint8_t cmd);
  void popRequest();
  const std::list<ServerRequest>& getRequests() const { return requests_; }

  int getState() const { return state_; }
  void setState(int state);
  bool isVersionChecked() const { return versionChecked_; }

  bool resetToDefaultServer();
  bool switchServer(const std::string& host, int port);
  bool isOnDefaultServer();
  bool isConnectedTo(const std::string& host, int port);
  static bool needsLogin(uint8_t cmd);

  void sendGetAddrId();
  void requestServerInfo(bool onDefaultServer);
  void saveAddrId();
  void checkVersion();
  void openUpgradePage();

  // The 0.1 s tick.
  void update(float dt);
  // Every frame on the bus; those not handled here are ignored.
  void onEvent(EventCustonServerFrame* frame) override;
  void handleFrame(int cmd, int type, int sender, const std::string& payload);

 private:
  ServerChangeMgr();
  ~ServerChangeMgr() override;
  int64_t now() const;
  bool elapsed(int64_t seconds) const;
  void expireFront();
  void tickConnected();
  void sendNext(bool loginGated);
  void readVersionNumbers(const Json::Value& reply);
  void readWebBaseUrl(const Json::Value& reply);
  void onAddrIdReply(const Json::Value& reply);
  void onServerInfoReply(const Json::Value& reply);
  void onLookupReply(const Json::Value& reply);
  void onVersionsReply(const Json::Value& reply);
  void onReloginReply(const Json::Value& reply, const std::string& payload);
  void onBroadcast(const Json::Value& reply);
  void refresh(const std::string& view);

  int state_ = kSwitchCheckDefault;
  std::list<ServerRequest> requests_;
  int64_t retryStamp_ = 0;
  bool versionChecked_ = false;
  bool upgradePromptOpen_ = false;
};
