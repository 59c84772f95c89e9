// The stand-in gateway's automation store: the account's scenes (97 run,
// 98 list and info, 101 create, 103 change, 104 delete), triggers (105
// create, 106 list and info, 107 change, 108 delete) and recording
// schedules (102 list, 96 add, 99 change, 100 delete; each change pushed to
// the account's clients as a 64 "schedule add/edit/remove" broadcast and an
// unasked 102 list). Like the server it
// takes only encrypted requests of a session of the account, and refuses
// bodies that do not parse, records of another account and references to
// scenes, devices or cameras the account does not have. Handlers run on
// the peer's I/O thread, tests call in from theirs: everything under one
// mutex.
#pragma once

#include <json/value.h>

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "gateway/GatewayPeer.h"

namespace gatewaypeer {

class AutomationHandlers {
 public:
  // fixtures/automation.json of the source tree ("scenes", "triggers").
  static Json::Value defaultStore();

  // account: the session fixture ("userId", "cameras", "schedules").
  AutomationHandlers(GatewayPeer& peer, const Json::Value& account, const Json::Value& store);
  void install();

  // Whether a Z-Wave device belongs to the account (the Z-Wave side knows);
  // without it no device does.
  void setDeviceCheck(std::function<bool(int)> check);
  // Every request of these commands answers status 0 with this message
  // ("" : answered again).
  void setRefusal(const std::string& message);

  Json::Value scenes() const;
  Json::Value triggers() const;
  Json::Value schedules() const;
  // The scene ids run (97) so far, in order.
  std::vector<int> runs() const;
  // The next scene run is carried out and recorded, but its answer waits
  // until releaseRunReply: a test sees what the client does while a run
  // goes unanswered, and what it does with an answer that comes late.
  void holdNextRunReply();
  // Sends the held answer; false when none is held.
  bool releaseRunReply();

 private:
  using Action = std::function<Json::Value(const Json::Value& body)>;
  void on(uint8_t cmd, Action action);
  int sessionUser(const PeerFrame& frame) const;
  void pushScheduleChange();

  Json::Value sceneList(const Json::Value& body) const;
  Json::Value runScene(const Json::Value& body);
  Json::Value saveScene(const Json::Value& body, bool change);
  Json::Value deleteScene(const Json::Value& body);
  Json::Value triggerList(const Json::Value& body) const;
  Json::Value saveTrigger(const Json::Value& body, bool change);
  Json::Value deleteTrigger(const Json::Value& body);
  Json::Value scheduleList() const;
  Json::Value saveSchedule(const Json::Value& body, bool change);
  Json::Value deleteSchedule(const Json::Value& body);

  std::string sceneProblem(const Json::Value& actions) const;
  bool deviceKnown(int id) const;
  bool cameraKnown(int id) const;
  static int indexOf(const Json::Value& list, int id);

  GatewayPeer& peer_;
  const int userId_;
  const int accountId_;
  const Json::Value cameras_;

  mutable std::mutex mutex_;  // everything below
  Json::Value scenes_;
  Json::Value triggers_;
  Json::Value schedules_;
  std::vector<int> runs_;
  int nextId_ = 500;
  std::string refusal_;
  std::function<bool(int)> deviceCheck_;
  // The broadcast of the last schedule change, sent once its reply is out.
  Json::Value scheduleBroadcast_;
  struct HeldReply {
    PeerFrame request;
    std::string answer;
  };
  bool holdNextRun_ = false;
  std::optional<HeldReply> heldRun_;
};

}  // namespace gatewaypeer
