// The "code" of a FRAME_CMD_NET_ERROR frame: the gateway saying that the link
// or the session cannot go on, and what the client does about each code.
// Constants and a pure function; any thread.
#pragma once

namespace LinkError {

// The gateway documents these codes only by the reaction it expects, so they
// are named by that reaction.
enum Code : int {
  kReconnectFirst = 1,  // 1 and 2: the link drops and connects again
  kReconnectLast = 2,
  kSessionEnded = 3,     // the server ended the session: a new one starts
  kLoginAgainFirst = 4,  // 4 to 7: the session is unusable, the user logs in again
  kLoginAgainLast = 7,
};

enum class Reaction { kNone, kReconnect, kRestartSession, kLoginAgain };

// kNone for codes outside 1..7, which nothing acts on.
Reaction reactionTo(int code);

}  // namespace LinkError
