// The stand-in gateway's Z-Wave side: the account's controllers, devices
// with live value trees, icons and models (149, 150, 160, 161 and the login
// lists), and an emulated hub at its own address id that answers value
// reads (151) and writes (152) and pushes hub reports (0x90) to every
// viewer of the account. A second controller's hub is offline: the server
// answers its commands with status 0. Handlers run on the peer's I/O
// thread and tests call in from theirs: everything under one mutex.
#pragma once

#include <json/value.h>

#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "gateway/GatewayPeer.h"

namespace gatewaypeer {

class ZWaveHandlers {
 public:
  // fixtures/zwave.json of the source tree.
  static Json::Value defaultStore();

  // account: the session fixture ("userId").
  ZWaveHandlers(GatewayPeer& peer, const Json::Value& account, Json::Value store);
  void install();

  // The login reply's lists, in the server's form (texts inside). The
  // client files a whole list front first: the last device listed leads.
  void fillLoginLists(Json::Value& controllers, Json::Value& devices) const;
  static void loginListsOf(const Json::Value& store, Json::Value& controllers, Json::Value& devices);

  int hubAddrId() const { return hubAddrId_; }
  // The device event pages (66 with "zwaveDeviceId") asked so far.
  std::vector<Json::Value> deviceEventRequests() const;
  // The first page of a device's events of the day (YYYY-MM-DD), as the
  // stand-in answers it.
  static Json::Value deviceEventPage(const Json::Value& store, int deviceId, const std::string& date);
  // The answer of the hub to update (156) and discovery (162); default 1.
  void setCommandStatus(int status);
  // A verified password (125) lets this long pass before the reset (148)
  // it allows is refused, and allows one reset only.
  static constexpr int kResetGateMs = 60000;
  int resets() const;
  // Exclusion (146) as a person at the device goes on: the bind button
  // pressed removes that device ({4,7}, then "device deleted"); false when
  // the hub is not in exclusion mode.
  bool pressToRemove(int deviceId);
  // The hub gives up the exclusion ({4,8}).
  bool failExclusion();
  bool excluding() const;
  // Inclusion (145) as a person at a new device goes on: the bind button
  // pressed adds the device ({1,7}, then "node added" with a new record that
  // is still being interviewed); the id given to it, or 0 when the hub is
  // not in inclusion mode.
  int pressToInclude(const Json::Value& device);
  // The interview is over: the record is complete and the hub says the
  // device is ready, with its category suggestions.
  bool finishInterview(int deviceId, const Json::Value& ui);
  // The hub gives up the inclusion ({1,8}).
  bool failInclusion();
  bool including() const;
  // Whether the hub finds the node failed when asked (154); a failed node
  // is the only one a removal of failed nodes (155) takes out.
  bool setFailed(int deviceId, bool failed);
  // A device's record as the server keeps it (null when there is none).
  Json::Value device(int deviceId) const;
  // Whether the hub follows a write with a value report (default yes).
  void setEcho(int deviceId, bool echo);
  // A hub report as pushed to every viewer of the account, from sender.
  void pushReport(const Json::Value& body, int sender);
  // A value report of the device's current entry, as the hub sends it.
  bool pushValue(int deviceId, int instance, int classId, int index);
  // Sets an entry's value as the device itself would change it (a wall
  // switch, a door opening), then reports it.
  bool changeValue(int deviceId, int instance, int classId, int index, const Json::Value& value);

  // Copies for the tests' checks.
  Json::Value entry(int deviceId, int instance, int classId, int index) const;
  std::vector<Json::Value> writes() const;  // every 152 body taken, in order
  std::vector<Json::Value> reads() const;   // every 151 body

 private:
  void onControllers(const PeerFrame& frame);
  void onDevices(const PeerFrame& frame);
  void onIcons(const PeerFrame& frame);
  void onModels(const PeerFrame& frame);
  void onHubCommand(const PeerFrame& frame);
  void onOfflineHub(const PeerFrame& frame);
  void onDeviceCheck(const PeerFrame& frame, const GatewayPeer::Handler& others);
  void onDeviceEvents(const PeerFrame& frame, const GatewayPeer::Handler& others);
  void onPasswordCheck(const PeerFrame& frame);
  void onSaveDevice(const PeerFrame& frame);
  int resetHub(const PeerFrame& frame, std::vector<Json::Value>* reports);  // under mutex_
  void onRead(const PeerFrame& frame);
  // 0 refused, 1 done; *report receives the pushes that follow.
  int applyWrite(const Json::Value& body, std::vector<Json::Value>* reports);  // under mutex_
  Json::Value* deviceLocked(int deviceId);
  Json::Value* entryLocked(int deviceId, int instance, int classId, int index);
  static Json::Value serverForm(const Json::Value& device);
  Json::Value valueReportLocked(int deviceId, int instance, int classId, int index);
  void answerHub(const PeerFrame& frame, const Json::Value& body);
  void push(const std::vector<Json::Value>& reports);
  Json::Value progressLocked(int command, int state) const;
  void failedNodeLocked(uint8_t cmd, const Json::Value& body, std::vector<Json::Value>* reports);

  GatewayPeer& peer_;
  const int userId_;
  const int hubAddrId_;
  const int offlineAddrId_;

  mutable std::mutex mutex_;  // everything below
  Json::Value store_;
  std::map<int, bool> noEcho_;
  std::string password_;
  int commandStatus_ = 1;
  int resets_ = 0;
  bool excluding_ = false;
  bool including_ = false;
  // Connection -> when its password was verified; used once by a reset.
  std::map<int, std::chrono::steady_clock::time_point> verified_;
  std::vector<Json::Value> writes_;
  std::vector<Json::Value> reads_;
  std::vector<Json::Value> deviceEventRequests_;
};

}  // namespace gatewaypeer
