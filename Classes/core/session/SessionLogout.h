// Ends the signed-in session on the server and on this PC in the one order
// that cannot lose the logout request. UI thread only (it blocks it for at
// most kLogoutFlushBudgetMs while the link's send thread writes).
#pragma once

// The link's send thread wakes at least every 100 ms; ten times that covers
// a busy machine without freezing the window noticeably.
constexpr int kLogoutFlushBudgetMs = 1000;

// Writes request 29 ("{}", plain) to the server, waits until the link's send
// thread has written it (bounded by kLogoutFlushBudgetMs), then clears the
// session (AccountData::logout) and points the link back at the default
// server. Resetting first would drop the queued request with the old
// connection and leave the server's session alive. True when the request
// was written before the reset. Callers keep the default budget; tests of a
// loaded machine give more.
bool logoutAndReset(int flushBudgetMs = kLogoutFlushBudgetMs);
