// How a request to the gateway is sealed, as the request queue takes it:
// plain, with the session's AES key, or with the server's RSA key.
#pragma once

constexpr int kPlain = 0xFD;
constexpr int kAes = 0xFE;
constexpr int kRsa = 0xFF;
