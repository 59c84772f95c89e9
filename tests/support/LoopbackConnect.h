// A blocking TCP connection to a server on 127.0.0.1, optionally from another
// loopback address (to play a second host). Test thread only.
#pragma once

namespace testsupport {

// The connected socket, or -1. receiveBuffer above 0 sets SO_RCVBUF before
// the connection is made, so that the window it announces is that small.
int connectLoopback(int port, const char* source = nullptr, int receiveBuffer = 0);

}  // namespace testsupport
