/*
 * Maps a gateway error code to a reaction by inclusive ranges: 2 reconnects, 7 logs in again, 8
 * gives kNone.
 */
#include "core/link/LinkError.h"

namespace LinkError {

Reaction reactionTo(int code) {
  if (code >= kReconnectFirst && code <= kReconnectLast) return Reaction::kReconnect;
  if (code == kSessionEnded) return Reaction::kRestartSession;
  if (code >= kLoginAgainFirst && code <= kLoginAgainLast) return Reaction::kLoginAgain;
  return Reaction::kNone;
}

}  // namespace LinkError
