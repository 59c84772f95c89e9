/*
 * Turns the form's text into a port mapping and carries it out on one worker thread per object.
 * entryFor checks and fills the entry, start marks the run as running and launches run, and each
 * way out of run reports through finish for result to pick up. The search target is shared by all
 * objects and read as a run begins, so a later change reaches only the next run.
 */
#include "home/CameraPortForward.h"

#include <arpa/inet.h>

#include <mutex>

#include "core/lan/UpnpGatewayClient.h"
#include "home/IpCameraForm.h"

namespace {

std::mutex targetLock;
std::string targetAddress;
int targetPort = 0;

}  // namespace

void CameraPortForward::setSearchTarget(const std::string& address, int port) {
  std::lock_guard<std::mutex> guard(targetLock);
  targetAddress = address;
  targetPort = port;
}

std::string CameraPortForward::blockOf(const std::string& address) {
  size_t dot = address.rfind('.');
  return dot == std::string::npos ? "" : address.substr(0, dot);
}

bool CameraPortForward::onSameBlock(const std::string& cameraIp, const std::string& localIp) {
  return !localIp.empty() && blockOf(cameraIp) == blockOf(localIp);
}

// On false the caller's entry is left untouched.
bool CameraPortForward::entryFor(const std::string& cameraIp, const std::string& cameraPort,
                                 const std::string& publicPort, PortMappingEntry* entry) {
  int internal = IpCameraForm::portOf(cameraPort);
  int external = IpCameraForm::portOf(publicPort);
  // An empty external port means every port to some gateways.
  if (!UpnpGatewayClient::isLanAddress(cameraIp) || internal == 0 || external == 0) return false;
  entry->internalClient = cameraIp;
  entry->internalPort = std::to_string(internal);
  entry->externalPort = std::to_string(external);
  entry->protocol = "TCP";
  entry->description = "";
  return true;
}

// The worker uses this object's members, and destroying a std::thread that is still joinable ends
// the program.
CameraPortForward::~CameraPortForward() { stop(); }

bool CameraPortForward::start(const PortMappingEntry& entry) {
  if (result().outcome == Outcome::kRunning) return false;
  stop();  // joins a finished run
  // Cleared only after the join, or the previous run could miss its stop request.
  stop_ = false;
  {
    std::lock_guard<std::mutex> guard(lock_);
    result_ = Result();
    // Set before the thread exists, so this write cannot replace the outcome of a quick run.
    result_.outcome = Outcome::kRunning;
  }
  worker_ = std::thread([this, entry] { run(entry); });
  return true;
}

CameraPortForward::Result CameraPortForward::result() {
  std::lock_guard<std::mutex> guard(lock_);
  return result_;
}

void CameraPortForward::stop() {
  stop_ = true;
  if (worker_.joinable()) worker_.join();
}

// Both fields change under one lock, so a poll cannot pair a new outcome with an old address.
void CameraPortForward::finish(Outcome outcome, const std::string& externalIp) {
  std::lock_guard<std::mutex> guard(lock_);
  result_.outcome = outcome;
  result_.externalIp = externalIp;
}

void CameraPortForward::run(PortMappingEntry entry) {
  UpnpGatewayClient client;
  client.setStopFlag(&stop_);
  client.setTimeouts(kSsdpTimeoutMs, kHttpTimeoutMs);
  {
    // Released before discover, so setSearchTarget does not wait for a search.
    std::lock_guard<std::mutex> guard(targetLock);
    if (!targetAddress.empty()) client.setSearchTarget(targetAddress, targetPort);
  }
  if (client.discover() != 0) {
    finish(Outcome::kNoGateway, "");
    return;
  }
  std::string external = client.getExternalIPAddress();
  // Only an address goes into the form's row, whatever the gateway sent.
  in_addr parsed{};
  if (inet_pton(AF_INET, external.c_str(), &parsed) != 1) external.clear();
  if (client.addPortMapping(entry) != 0) {
    finish(Outcome::kRefused, external);
    return;
  }
  for (const PortMappingEntry& listed : client.listPortMappings()) {
    if (listed.externalPort == entry.externalPort) {
      finish(Outcome::kMapped, external);
      return;
    }
  }
  finish(Outcome::kNotListed, external);
}
