// The stand-in gateway's handshake and login side: address id (2), server
// info (3), account-server lookup (5), login (17) and relogin (18) against a
// fixture account, the benign replies of the post-login burst, and an
// operator push of FRAME_CMD_NET_ERROR codes. Handlers run on the peer's I/O
// thread; the options and the issued tokens are under this object's mutex.
#pragma once

#include <json/value.h>

#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "gateway/GatewayPeer.h"

namespace gatewaypeer {

class SessionHandlers {
 public:
  // The fixture account of the source tree (fixtures/account.json).
  static Json::Value defaultAccount();
  // The account with the fixture's IP camera ("rtspCamera") among its
  // cameras, streaming from an RTSP camera on loopback at that port.
  static Json::Value withRtspCamera(Json::Value account, int port);

  SessionHandlers(GatewayPeer& peer, Json::Value account);
  // Registers every handler on the peer; the object must outlive the peer's run.
  void install();

  // Operator: FRAME_CMD_NET_ERROR {"code": code} to one connection.
  void pushNetError(int connId, int code);
  // Relogins answer {"status":0,"server_ip","server_port"} (the account moved).
  void setAccountMovedTo(const std::string& host, int port);
  // Every issued token is refused from now on ({"status":0,"code":102}).
  void revokeTokens();
  // A token issued by an earlier run of the stand-in, accepted from now on.
  void acceptToken(const std::string& tokenHex, int userId);
  // Issued tokens are kept in this file ("hex userId" a line) and read back
  // from it now, so a restarted stand-in still knows the sessions it issued.
  void keepTokensIn(const std::string& path);
  int loginCount() const;

  // Rewrites every reply to a lookup (5), login (17) or relogin (18) just
  // before it goes out; empty: the replies as the fixture makes them.
  using ReplyEdit = std::function<void(uint8_t cmd, const Json::Value& request, Json::Value& reply)>;
  void setReplyEdit(ReplyEdit edit);
  // Fills the Z-Wave lists of every login reply from the account's current
  // Z-Wave store (they start empty).
  using ZWaveLists = std::function<void(Json::Value& controllers, Json::Value& devices)>;
  void setZWaveLists(ZWaveLists lists);
  // The panel state of every login reply as the security engine holds it
  // now (unset: the fixture's).
  using PanelState = std::function<Json::Value()>;
  void setPanelState(PanelState state);
  // A program signing in as this account's PC camera (mode 2) serves the
  // fixture's "thisPc" camera from its address id: from then on the record
  // (with that addr_id) is in every camera list, and the listener hears of
  // it, so the relay knows where to send viewers' requests. Called on the
  // peer's I/O thread.
  // A program signing in as the account's hub (mode 3) is the fixture's
  // "thisPc" hub, and the account's IP camera ("rtspCamera", when among its
  // cameras) is attached to it: from then on that camera's record is a hub
  // camera (type 2) at the program's address id, and the same listener
  // hears of it.
  using CameraOnline = std::function<void(const Json::Value& camera)>;
  void setCameraOnlineListener(CameraOnline listener);
  // The account's cameras as a signed-in client sees them now.
  Json::Value cameraList() const;
  // The "modeInfo" of a login or mode-change reply to the program at
  // addrId taking that mode: this PC's own record in the role (a camera
  // and a hub come online with it) and the account's lists.
  Json::Value modeInfo(int addrId, int mode);

 private:
  void onAddrId(const PeerFrame& frame);
  void onServerInfo(const PeerFrame& frame);
  void onLookup(const PeerFrame& frame);
  void onLogin(const PeerFrame& frame);
  void onRelogin(const PeerFrame& frame);
  Json::Value loginResponse(const PeerFrame& frame, const Json::Value& request, int mode);
  Json::Value handshakeMembers() const;
  Json::Value cameraOnline(int addrId);
  Json::Value hubOnline(int addrId);
  void serve(const Json::Value& camera);
  std::string authKeyFor(const std::string& devicePublicKeyPem) const;
  void send(const PeerFrame& frame, const Json::Value& request, Json::Value reply);
  void saveTokensLocked() const;

  GatewayPeer& peer_;
  const Json::Value account_;
  mutable std::mutex mutex_;
  std::map<std::string, int> tokens_;  // issued token (hex) -> user id
  std::string tokenFile_;
  std::string movedHost_;
  int movedPort_ = 0;
  int logins_ = 0;
  ReplyEdit replyEdit_;
  ZWaveLists zwaveLists_;
  PanelState panelState_;
  CameraOnline cameraOnline_;
  std::map<int, Json::Value> servedCameras_;  // camera id -> record with its device's addr_id
};

}  // namespace gatewaypeer
