// The stand-in gateway's side of the viewer's home: the account's camera and
// hub lists (36, 116) as they change, a hub's update of its own record (114), pushes that add, edit and remove
// cameras, the service's system messages (180) and their acknowledgements
// (14), the firmware versions (8), the account's events by day and a camera's by time range (66), a camera's record (35), its deletion (33)
// and whether it is reachable (4), and the account's own cameras answering
// device commands (88) and edits (34) at their device addresses. Handlers run on the peer's
// I/O thread and tests call in from theirs: everything under one mutex.
#pragma once

#include <json/value.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "gateway/GatewayPeer.h"

namespace gatewaypeer {

class HomeHandlers {
 public:
  // fixtures/home.json of the source tree: "messages", "firmware".
  static Json::Value defaultStore();

  // account: the session fixture ("cameras", "hubs", "userId").
  HomeHandlers(GatewayPeer& peer, const Json::Value& account, Json::Value store);
  // Registers every handler and one device per camera with an address.
  void install();

  // What a camera answers a command: status and message (default 1, "").
  void setCameraAnswer(int addrId, int command, int status, const std::string& message = "");
  // The camera takes commands and never answers (it is flashing, or gone).
  void setCameraSilent(int addrId, bool silent);
  // The camera left the network after the server last checked it: the
  // server itself refuses what is sent to it (code 37, from -1), as it does
  // for a device it cannot reach. The device check still says it is there.
  // A hub's address works the same for the hub's own update.
  void setCameraGone(int addrId, bool gone);
  // Whether the account has linked its Google Drive (it has at the start).
  void setDriveLinked(bool linked);
  int driveRequests() const;
  // A frame 88 reply from a camera nobody asked, to every signed-in viewer.
  void sendUnaskedReply(int addrId, int command, int status);

  // Acknowledgements are kept in this file ("newsId action" a line) and
  // read back from it now: a restarted stand-in remembers what was answered.
  void keepAcksIn(const std::string& path);

  // Pushes (command 64) to every signed-in viewer; the lists follow.
  void pushCameraAdd(const Json::Value& camera);
  void pushCameraEdit(const Json::Value& camera);
  // A camera a signed-in program now serves (its record with that
  // program's addr_id) takes the place of the listed one, or joins the
  // list; no push (the session side tells the program itself).
  void serveCamera(const Json::Value& camera);
  void pushCameraRemove(int cameraId);

  // Copies for the tests' checks.
  std::vector<Json::Value> deviceCommands(int addrId) const;
  // The event pages asked for (66), in order.
  std::vector<Json::Value> eventRequests() const;
  // The camera edits (34) each camera was sent.
  std::vector<Json::Value> cameraEdits(int addrId) const;
  // The camera edits the server took (IP cameras, and cameras edited in
  // camera or hub mode), in arrival order.
  std::vector<Json::Value> serverCameraEdits() const;
  // The hub updates a hub of the account took from a viewer, sent to it.
  std::vector<Json::Value> hubUpdates(int addrId) const;
  std::vector<Json::Value> acks() const;
  int refusedAcks() const;
  Json::Value cameras() const;
  Json::Value hubs() const;

 private:
  bool isGone(int addrId) const;
  void onMessages(const PeerFrame& frame);
  void onAck(const PeerFrame& frame);
  void onVersions(const PeerFrame& frame);
  void onCameraList(const PeerFrame& frame);
  void onHubList(const PeerFrame& frame);
  void onHubUpdate(const PeerFrame& frame);
  void onDeviceCommand(int addrId, const PeerFrame& frame);
  void onCameraGet(const PeerFrame& frame);
  void onEvents(const PeerFrame& frame);
  void onCameraDelete(const PeerFrame& frame);
  void onDeviceCheck(const PeerFrame& frame);
  void onCameraEdit(int addrId, const PeerFrame& frame);
  void onServerCameraEdit(const PeerFrame& frame);
  void onHubInfo(const PeerFrame& frame);
  void onHubDelete(const PeerFrame& frame);
  void onHubDevice(int addrId, const PeerFrame& frame);
  void onDriveTokens(const PeerFrame& frame);
  int hubIndexLocked(const Json::Value& body) const;
  int askedCamera(const PeerFrame& frame) const;  // under mutex_; -1: none
  void push(const std::string& type, const Json::Value& info);
  bool isDone(int newsId) const;  // under mutex_
  void saveAcksLocked() const;

  GatewayPeer& peer_;
  const int userId_;

  mutable std::mutex mutex_;  // everything below
  Json::Value cameras_;
  Json::Value hubs_;
  Json::Value store_;
  std::map<int, std::map<int, std::pair<int, std::string>>> answers_;  // addr -> command -> (status, message)
  std::map<int, bool> silent_;
  std::map<int, bool> gone_;
  std::map<int, std::vector<Json::Value>> commands_;
  std::map<int, std::vector<Json::Value>> edits_;
  std::map<int, std::vector<Json::Value>> hubUpdates_;
  std::vector<Json::Value> serverEdits_;
  std::vector<Json::Value> eventRequests_;
  std::vector<Json::Value> acks_;
  int refusedAcks_ = 0;
  std::string ackFile_;
  bool driveLinked_ = true;
  int driveRequests_ = 0;
};

}  // namespace gatewaypeer
