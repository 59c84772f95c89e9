// The shared free helpers: numbers, bytes, texts, day masks, files, the
// settings-store strings of the device key pair, bitrate choices and JSON.
// No state of their own; callable from any thread (the settings store locks
// itself). Texts are byte strings and may hold any byte, zero included.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <json/value.h>

// --- Number and time formatting ---------------------------------------------

// "%02d" when width is 2, else "%d".
std::string formatInt(int value, int width);
// "%02u" when width is 2, else "%u".
std::string formatUInt(unsigned value, int width);
// "%.2f" when precision is 2, else "%f".
std::string formatFloat(float value, int precision);
// Local time now as "YYYY-MM-DD hh:mm:ss".
std::string getCurrentDateTimeString();
// value / 10^digits as local "YYYY-MM-DD hh:mm:ss"; with withFraction the
// remainder follows (" %03d" for digits 3, " %06d" for 6, " %d" otherwise,
// nothing for 0). digits is held to 0..18 (10^19 does not fit 64 bits).
std::string formatTimestamp(int64_t value, int digits, bool withFraction);

// --- Bytes and hex -------------------------------------------------------------

// Two lower-case hex digits per byte.
std::string bytesToHexString(const std::string& bytes);
// One byte per two hex digits (a last odd digit is a byte of its own);
// "" when any character is not a hex digit.
std::string hexStringToBytes(const std::string& hex);
// n bytes from the system's cryptographic generator (they become session and
// media keys); "" for n <= 0. Aborts the process when the generator fails:
// a guessable key must never leave this function.
std::string makeRandomBytes(int n);

// --- Texts -----------------------------------------------------------------

// Pieces between delimiters, empty ones kept; a trailing delimiter gives a
// trailing empty piece, "" gives one empty piece. An empty delimiter gives
// the text as its only piece.
std::vector<std::string> splitString(const std::string& text, const std::string& delimiter);
// Every occurrence of search replaced. Text produced by a replacement is not
// searched again, so a replacement containing the search text terminates;
// an empty search leaves the text unchanged.
std::string replaceAll(const std::string& text, const std::string& search,
                       const std::string& replacement);
// Without leading and trailing 0x20 (tabs and line ends stay).
std::string trimSpaces(const std::string& text);
// Up to, not including, the last "."; "" when there is no ".".
std::string removeFileExtension(const std::string& name);
// Case-insensitive for A-Z only: bytes of UTF-8 and GBK characters compare
// as they are.
bool startsWithIgnoreCase(const std::string& text, const std::string& prefix);
bool containsIgnoreCase(const std::string& text, const std::string& part);

// --- Day mask: bit n-1 stands for day n (1 = Monday .. 7 = Sunday) ----------
// n outside 1..16 leaves the mask unchanged / tests false.

void setMaskBit(uint16_t& mask, int n);
void clearMaskBit(uint16_t& mask, int n);
bool testMaskBit(uint16_t mask, int n);

// --- Files and streams -------------------------------------------------------

bool fileExists(const std::string& path);
bool removeFile(const std::string& path);
// The whole file through the engine's resource look-up; "" when unreadable.
std::string readTextFile(const std::string& path);
// The whole file (resolved through the engine's look-up) opened with the
// given fopen mode, as a new[]-allocated array the caller delete[]s; size is
// the number of bytes read. Null (size 0) when the file cannot be opened or
// measured. An empty file gives a zero-length array.
unsigned char* readFileData(const std::string& path, const std::string& mode, int& size);
// True when the media library can open the address as an input. Only
// network protocols are allowed (the address comes from camera records);
// the socket time-out is 2 s.
bool probeStreamUrl(const std::string& url);

// --- Settings-store strings ---------------------------------------------------
// "Token" and "privateKey" are secrets and live in the secret store
// (SecretSettings); "publicKey" is kept base64-encoded; every other key is
// stored as it is. The value comes first, the key second. No flush of the
// settings store (the secret store is durable at once).

std::string getUserDefaultString(const std::string& key);
void setUserDefaultString(const std::string& value, const std::string& key);
// The bytes a base64 text stands for; "" when it decodes to nothing.
std::string decodeBase64Text(const std::string& text);

// --- Video bitrate choices for a "W:H" size text ------------------------------

std::vector<std::string> getBitrateNames(const std::string& videoSize);
std::vector<int> getBitrateValues(const std::string& videoSize);

// --- JSON ------------------------------------------------------------------------

// Compact text, object members in ascending byte order of their keys, bytes of
// strings >= 0x80 written as they are, followed by exactly one "\n".
std::string jsonToString(const Json::Value& value);
// The parsed value (comments allowed). On a parse error the value built so
// far, emptied: an empty object or array when the text opened one, else null.
Json::Value stringToJson(const std::string& text);
