/*
 * Sends the logout request, waits for the link to write it, then clears the session and returns to
 * the default server. The last two steps run whatever became of the request; the result tells only
 * whether it was written in time.
 */
#include "core/session/SessionLogout.h"

#include <chrono>
#include <thread>

#include "cocos2d.h"
#include "core/base/FrameCmd.h"
#include "core/link/GatewayFrame.h"
#include "core/link/GatewayLinkPort.h"
#include "core/session/AccountData.h"
#include "core/session/ServerChangeMgr.h"

namespace {

constexpr int kPollMs = 2;

bool waitUntilFlushed(GatewayLinkPort* link, int budgetMs) {
  // The steady clock keeps the budget right when the wall clock is changed. The queue is tested
  // before the deadline, so a budget of 0 still succeeds if nothing waits.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(budgetMs);
  while (!link->isSendQueueFlushed()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
  }
  return true;
}

}  // namespace

bool logoutAndReset(int flushBudgetMs) {
  GatewayLinkPort* link = GatewayLinkPort::get();
  bool sent = link->sendFrame(FRAME_CMD_USER_LOGOUT, 0, "{}", GatewayFrame::kModePlain, GatewayFrame::kServerAddrId);
  bool flushed = sent && waitUntilFlushed(link, flushBudgetMs);
  if (!sent) cocos2d::log("logout: the link took no request 29 (not connected)");
  if (sent && !flushed) cocos2d::log("logout: request 29 not written within %d ms", flushBudgetMs);
  AccountData::getInstance()->logout();
  ServerChangeMgr::getInstance()->resetToDefaultServer();
  return flushed;
}
