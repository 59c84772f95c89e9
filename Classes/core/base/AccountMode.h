// The role this PC plays in the signed-in account, as the server numbers it
// in login replies, the session record and the settings ("Mode"). Constants
// only; any thread. Kept apart from the account store so that the link and
// the peer-to-peer client can branch on it without depending on the store.
#pragma once

enum AccountMode { kModeSignedOut = 0, kModeViewer = 1, kModeCamera = 2, kModeHub = 3 };
