// Byte strings in their hex form, and fresh random ones for session and media
// keys. No state of their own; any thread. A byte string may hold any byte,
// zero included.
#pragma once

#include <string>

// Two lower-case hex digits per byte.
std::string bytesToHexString(const std::string& bytes);
// One byte per two hex digits (a last odd digit is a byte of its own);
// "" when any character is not a hex digit.
std::string hexStringToBytes(const std::string& hex);
// n bytes from the system's cryptographic generator (they become session and
// media keys); "" for n <= 0. Aborts the process when the generator fails:
// a guessable key must never leave this function.
std::string makeRandomBytes(int n);
