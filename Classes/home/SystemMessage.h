// One system message (news) of the service as reply 180 lists it, the news
// pop-up that shows one, and the acknowledgement (14) of the user's answer.
// Value type and free functions; UI thread.
#pragma once

#include <string>
#include <vector>

#include <json/value.h>

struct SystemMessage {
  int id = 0;
  std::string title;
  std::string content;
  std::string url;

  // The objects of the reply's "list" in order (other entries are skipped);
  // an "id" given as digits in a text counts as that number.
  static std::vector<SystemMessage> listFrom(const Json::Value& reply);
};

// The answers a user gives to a message.
namespace newsaction {
inline constexpr const char* kDone = "done";
inline constexpr const char* kOk = "ok";
inline constexpr const char* kLater = "later";
}  // namespace newsaction

// Shows the message with Later, OK and "I have done already!"; each answer
// is acknowledged, and OK also opens the message's link after the user
// confirms its host (nothing opens for an empty or unsafe link).
void showSystemMessagePopup(const SystemMessage& message);
// Sends [{"action": action, "news_id": id}] at once; when the link cannot
// take it now it is queued instead, so an answer is never lost (a lost
// "done" would bring the message back at every start).
void ackSystemMessage(int newsId, const std::string& action);
