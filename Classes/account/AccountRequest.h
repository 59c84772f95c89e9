// How the account screens talk to the server: a request queued behind the
// loading overlay (text 611 when the queue refuses it), a frame sent at once,
// and the reading and showing of replies. Stateless; UI thread only.
#pragma once

#include <cstdint>
#include <string>

#include <json/value.h>

#include "ui/dialogs/AwaitedReply.h"

class EventCustonServerFrame;

class AccountRequest {
 public:
  static constexpr int kWaitSeconds = AwaitedReply::kWaitSeconds;

  // Queues the body (mode 0xFE, to the server) and covers the screen until
  // the reply; false after showing text 611 when the queue refused it.
  static bool queue(uint8_t cmd, const std::string& body);
  static bool queue(uint8_t cmd, const Json::Value& body);
  // Queues without the overlay; the result as the queue gives it.
  static bool queueQuietly(uint8_t cmd, const Json::Value& body);
  // Hands the frame to the gateway link at once.
  static bool sendNow(uint8_t cmd, const Json::Value& body, int mode);

  // The server's reply of that command (type 1); false for any other frame,
  // and for one relayed from another address.
  static bool isReply(EventCustonServerFrame* frame, uint8_t cmd);
  // A reply the server itself sent, of any command: what a screen that
  // sorts several replies by command takes.
  static bool isServerReply(EventCustonServerFrame* frame);
  static Json::Value body(EventCustonServerFrame* frame);
  static bool isSuccess(const Json::Value& reply);
  // The server's "message" in a box without a title.
  static void showServerMessage(const Json::Value& reply);
  // A UI text in a box without a title.
  static void showText(int textId);
  static void showMessage(const std::string& message);
};
