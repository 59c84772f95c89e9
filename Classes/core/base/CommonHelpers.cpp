/*
 * Collects the small conversions the program shares: number and time texts, hex, string editing,
 * day masks, file reading, settings, bitrates and JSON. Number and time formatting passes through
 * one bounded printf helper. Settings strings are routed by key, to the secret store, through
 * base64 or straight to the settings store, and the getter and setter use the same key tests so
 * that a value is read back the way it was written.
 */
#include "core/base/CommonHelpers.h"

#include <unistd.h>

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <sstream>

#include <json/json.h>
#include <openssl/err.h>
#include <openssl/rand.h>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

#include "cocos2d.h"
#include "core/base/SecretSettings.h"

namespace {

// The attribute lets the compiler check the arguments against the format text.
std::string printfText(const char* format, ...) __attribute__((format(printf, 1, 2)));

std::string printfText(const char* format, ...) {
  char buf[128];
  va_list args;
  va_start(args, format);
  int n = vsnprintf(buf, sizeof buf, format, args);
  va_end(args);
  if (n < 0) return "";
  // vsnprintf returns the length the full text needs, not what it wrote: a 200-character result is
  // cut to the 127 that fit beside the terminator.
  return std::string(buf, static_cast<size_t>(n) < sizeof buf ? static_cast<size_t>(n) : sizeof buf - 1);
}

// Local time zone; "" when the seconds cannot be expressed as a calendar date.
std::string calendarText(time_t seconds) {
  struct tm t;
  if (!localtime_r(&seconds, &t)) return "";
  return printfText("%04d-%02d-%02d %02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                    t.tm_hour, t.tm_min, t.tm_sec);
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// ASCII letters alone are changed, whatever the locale, so the bytes of multi-byte characters stay
// intact.
char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string asciiLower(const std::string& text) {
  std::string out = text;
  for (char& c : out) c = asciiLower(c);
  return out;
}

// An optional sign and the leading decimal digits, as atoi reads them but
// held to the int range.
int leadingInt(const std::string& text) {
  // Text without leading digits gives 0, and strtol itself saturates at the limits of long.
  long v = strtol(text.c_str(), nullptr, 10);
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return static_cast<int>(v);
}

// The public key is kept base64-encoded, as the private key was before it
// moved to the secret store.
bool isBase64Key(const std::string& key) { return key == "publicKey"; }

// Shared by the settings getter and setter; a key added here moves both its reads and its writes
// to the secret store.
bool isSecretKey(const std::string& key) {
  return key == SecretSettings::kToken || key == SecretSettings::kPrivateKey;
}

// Network protocols only: a camera record must not make us read local files
// (file:, concat:, subfile:, pipe: and the like are left out).
const char kNetworkProtocols[] =
    "rtsp,rtsps,rtp,srtp,udp,tcp,tls,http,https,httpproxy,rtmp,rtmps,rtmpt,rtmpts,hls,crypto";

}  // namespace

// --- Number and time formatting ---------------------------------------------

std::string formatInt(int value, int width) {
  return width == 2 ? printfText("%02d", value) : printfText("%d", value);
}

std::string formatUInt(unsigned value, int width) {
  // Width 2 is the one that pads: 7 becomes "07" with width 2 and "7" with any other.
  return width == 2 ? printfText("%02u", value) : printfText("%u", value);
}

std::string formatFloat(float value, int precision) {
  // Precision 2 is the one special case; any other value gives the six decimals of plain %f.
  return precision == 2 ? printfText("%.2f", static_cast<double>(value))
                        : printfText("%f", static_cast<double>(value));
}

std::string getCurrentDateTimeString() { return calendarText(time(nullptr)); }

// digits tells how many of the value's last decimal digits are a fraction of a second. With digits
// 3, 1500000000123 splits into 1500000000 seconds and the fraction 123.
std::string formatTimestamp(int64_t value, int digits, bool withFraction) {
  if (digits < 0) digits = 0;
  // 10 to the 18th is the largest power of ten an int64_t holds, so the divisor cannot overflow.
  if (digits > 18) digits = 18;
  int64_t divisor = 1;
  for (int i = 0; i < digits; ++i) divisor *= 10;
  int64_t seconds = value / divisor;
  int64_t fraction = value % divisor;
  std::string text = calendarText(static_cast<time_t>(seconds));
  if (!withFraction || digits == 0) return text;
  // Zero padding keeps the place value: 45 milliseconds reads " 045".
  if (digits == 3) return text + printfText(" %03lld", static_cast<long long>(fraction));
  if (digits == 6) return text + printfText(" %06lld", static_cast<long long>(fraction));
  return text + printfText(" %lld", static_cast<long long>(fraction));
}

// --- Bytes and hex -------------------------------------------------------------

std::string bytesToHexString(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(bytes.size() * 2);
  for (unsigned char b : bytes) {
    hex.push_back(kDigits[b >> 4]);
    hex.push_back(kDigits[b & 0x0f]);
  }
  return hex;
}

std::string hexStringToBytes(const std::string& hex) {
  // The whole text is checked first, so a bad character yields "" and not the bytes before it.
  for (char c : hex) {
    if (hexValue(c) < 0) return "";
  }
  std::string bytes;
  bytes.reserve((hex.size() + 1) / 2);
  for (size_t i = 0; i < hex.size(); i += 2) {
    int v = hexValue(hex[i]);
    // Two digits make one byte, the first being the high half; with "abc" the last digit becomes
    // the byte 0x0c.
    if (i + 1 < hex.size()) v = v * 16 + hexValue(hex[i + 1]);
    bytes.push_back(static_cast<char>(v));
  }
  return bytes;
}

std::string makeRandomBytes(int n) {
  if (n <= 0) return "";
  std::string bytes(static_cast<size_t>(n), '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), n) != 1) {
    char reason[256];
    ERR_error_string_n(ERR_get_error(), reason, sizeof reason);
    cocos2d::log("makeRandomBytes: the random generator failed (%s); stopping", reason);
    // Stopping here keeps the zero-filled buffer from being used as a key.
    abort();
  }
  return bytes;
}

// --- Texts -----------------------------------------------------------------

std::vector<std::string> splitString(const std::string& text, const std::string& delimiter) {
  std::vector<std::string> pieces;
  // find() matches an empty delimiter at every position without moving on, so the loop below would
  // not end.
  if (delimiter.empty()) {
    pieces.push_back(text);
    return pieces;
  }
  size_t start = 0;
  for (;;) {
    size_t p = text.find(delimiter, start);
    if (p == std::string::npos) break;
    // Empty pieces are kept: "a::b" split at ":" gives "a", "" and "b", and empty text gives one
    // empty piece.
    pieces.push_back(text.substr(start, p - start));
    start = p + delimiter.size();
  }
  // The working text carries one appended delimiter, so the rest is a piece.
  pieces.push_back(text.substr(start));
  return pieces;
}

std::string replaceAll(const std::string& text, const std::string& search,
                       const std::string& replacement) {
  // An empty search text would match forever without advancing.
  if (search.empty()) return text;
  std::string out;
  size_t start = 0;
  for (;;) {
    size_t p = text.find(search, start);
    if (p == std::string::npos) break;
    out.append(text, start, p - start);
    out.append(replacement);
    // The search goes on in the original text, so inserted text is not searched again: replacing
    // "a" with "aa" in "aba" gives "aabaa" and ends.
    start = p + search.size();
  }
  out.append(text, start, std::string::npos);
  return out;
}

// Strips the space character from both ends; tabs and line breaks stay.
std::string trimSpaces(const std::string& text) {
  size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  size_t last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

std::string removeFileExtension(const std::string& name) {
  size_t dot = name.rfind('.');
  // A name without a dot gives "", not the name itself. With several dots the last one counts:
  // "clip.tar.gz" becomes "clip.tar".
  if (dot == std::string::npos) return "";
  return name.substr(0, dot);
}

bool startsWithIgnoreCase(const std::string& text, const std::string& prefix) {
  if (prefix.size() > text.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (asciiLower(text[i]) != asciiLower(prefix[i])) return false;
  }
  return true;
}

bool containsIgnoreCase(const std::string& text, const std::string& part) {
  // An empty part is found in any text.
  return asciiLower(text).find(asciiLower(part)) != std::string::npos;
}

// --- Day mask ------------------------------------------------------------------

void setMaskBit(uint16_t& mask, int n) {
  // Bits are numbered from 1, so n = 3 is the bit of value 4; numbers outside 1 to 16 leave the
  // mask alone.
  if (n < 1 || n > 16) return;
  mask = static_cast<uint16_t>(mask | (1u << (n - 1)));
}

void clearMaskBit(uint16_t& mask, int n) {
  if (n < 1 || n > 16) return;
  // The complement is computed as a wider integer; the cast brings it back to 16 bits.
  mask = static_cast<uint16_t>(mask & ~(1u << (n - 1)));
}

bool testMaskBit(uint16_t mask, int n) {
  if (n < 1 || n > 16) return false;
  return (mask & (1u << (n - 1))) != 0;
}

// --- Files and streams -------------------------------------------------------

bool fileExists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

bool removeFile(const std::string& path) { return remove(path.c_str()) == 0; }

std::string readTextFile(const std::string& path) {
  return cocos2d::FileUtils::getInstance()->getStringFromFile(path);
}

// Returns a new[] buffer that the caller must release with delete[], or null with size 0 on
// failure. An empty file gives a non-null buffer with size 0, so test the pointer to tell the two
// apart.
unsigned char* readFileData(const std::string& path, const std::string& mode, int& size) {
  size = 0;
  std::string full = cocos2d::FileUtils::getInstance()->fullPathForFilename(path);
  FILE* f = fopen(full.c_str(), mode.c_str());
  if (!f) return nullptr;
  long length = -1;
  if (fseek(f, 0, SEEK_END) == 0) length = ftell(f);
  if (length < 0 || length > INT_MAX || fseek(f, 0, SEEK_SET) != 0) {
    // A pipe, a folder or a file larger than an int can count.
    fclose(f);
    return nullptr;
  }
  unsigned char* data = new unsigned char[static_cast<size_t>(length)];
  size_t got = fread(data, 1, static_cast<size_t>(length), f);
  fclose(f);
  // The count actually read, which a short read can leave below the measured length.
  size = static_cast<int>(got);
  return data;
}

// Tells whether the stream opens, by opening and closing it. The call blocks while connecting, so
// keep it off threads that must stay responsive.
bool probeStreamUrl(const std::string& url) {
  avformat_network_init();
  AVDictionary* options = nullptr;
  av_dict_set(&options, "probesize", "38000", 0);
  // Microseconds; FFmpeg 5 names the RTSP socket time-out "timeout".
  av_dict_set(&options, "timeout", "2000000", 0);
  av_dict_set(&options, "protocol_whitelist", kNetworkProtocols, 0);
  AVFormatContext* context = nullptr;
  int result = avformat_open_input(&context, url.c_str(), nullptr, &options);
  // avformat_open_input leaves the options it did not use in the dictionary, which remains ours to
  // free on success and failure alike.
  av_dict_free(&options);
  // A failed open has already freed the context, so there is nothing to close.
  if (result < 0) return false;
  avformat_close_input(&context);
  return true;
}

// --- Settings-store strings ---------------------------------------------------

std::string getUserDefaultString(const std::string& key) {
  if (isSecretKey(key)) return SecretSettings::load(key);
  std::string stored = cocos2d::UserDefault::getInstance()->getStringForKey(key.c_str(), "");
  if (!isBase64Key(key)) return stored;
  return decodeBase64Text(stored);
}

std::string decodeBase64Text(const std::string& text) {
  if (text.empty()) return "";
  unsigned char* decoded = nullptr;
  int n = cocos2d::base64Decode(reinterpret_cast<const unsigned char*>(text.data()),
                                static_cast<unsigned int>(text.size()), &decoded);
  std::string value;
  if (decoded && n > 0) value.assign(reinterpret_cast<const char*>(decoded), static_cast<size_t>(n));
  // The decoder's buffer comes from malloc; free accepts the null left by a failed decode.
  free(decoded);
  return value;
}

// The value comes first and the key second. Both are strings, so swapped arguments compile and
// store under the wrong name.
void setUserDefaultString(const std::string& value, const std::string& key) {
  if (isSecretKey(key)) {
    SecretSettings::save(key, value);
    return;
  }
  cocos2d::UserDefault* store = cocos2d::UserDefault::getInstance();
  if (!isBase64Key(key)) {
    store->setStringForKey(key.c_str(), value);
    return;
  }
  char* encoded = nullptr;
  int n = cocos2d::base64Encode(reinterpret_cast<const unsigned char*>(value.data()),
                                static_cast<unsigned int>(value.size()), &encoded);
  // An empty value or a failed encoding is stored as "", which the getter reads back as "".
  store->setStringForKey(key.c_str(), encoded && n > 0 ? std::string(encoded, static_cast<size_t>(n)) : "");
  free(encoded);
}

// --- Video bitrate choices ---------------------------------------------------------

namespace {

// Picks the ladder offset from the smaller side, so portrait and landscape agree: "640:480" gives
// 0, "1280:720" and "720:1280" give 2. A size without ":" gives -1.
int bitrateRow(const std::string& videoSize) {
  std::vector<std::string> pieces = splitString(videoSize, ":");
  if (pieces.size() < 2) return -1;
  int w = leadingInt(pieces[0]);
  int h = leadingInt(pieces[1]);
  int s = w < h ? w : h;
  if (s <= 480) return 0;
  if (s <= 719) return 1;
  return 2;
}

// Each row is the previous one shifted by one step up the same ladder.
const int kBitrateLadder[] = {64, 128, 256, 384, 512, 768, 1024, 1536, 2048};
// Nine steps hold exactly three rows of seven: row 2 ends at 2 + 7 = 9. A further row needs
// another ladder step, or the copy would run past the array.
const int kBitrateChoices = 7;

}  // namespace

std::vector<std::string> getBitrateNames(const std::string& videoSize) {
  std::vector<std::string> names;
  // Built from the values, so a name and its bitrate share the same index.
  for (int v : getBitrateValues(videoSize)) names.push_back(std::to_string(v) + "k");
  return names;
}

std::vector<int> getBitrateValues(const std::string& videoSize) {
  int row = bitrateRow(videoSize);
  if (row < 0) return {};
  // Row 1 copies 128 to 1536.
  return std::vector<int>(kBitrateLadder + row, kBitrateLadder + row + kBitrateChoices);
}

// --- JSON ------------------------------------------------------------------------

namespace {

// One writer per thread, built on first use, so callers need no lock.
Json::StreamWriter& compactWriter() {
  thread_local std::unique_ptr<Json::StreamWriter> writer = [] {
    Json::StreamWriterBuilder builder;
    // Empty indentation puts the whole document on one line.
    builder["indentation"] = "";
    builder["commentStyle"] = "None";
    // Strings may hold GBK bytes as well as UTF-8: pass them through rather
    // than escaping (which would replace bytes that are not UTF-8).
    builder["emitUTF8"] = true;
    return std::unique_ptr<Json::StreamWriter>(builder.newStreamWriter());
  }();
  return *writer;
}

Json::CharReader& commentReader() {
  thread_local std::unique_ptr<Json::CharReader> reader = [] {
    Json::CharReaderBuilder builder;
    builder["allowComments"] = true;
    builder["collectComments"] = true;
    return std::unique_ptr<Json::CharReader>(builder.newCharReader());
  }();
  return *reader;
}

// Keeps the kind of a partly read value but drops its contents, so callers do not mistake half a
// document for a complete one.
Json::Value emptied(const Json::Value& partial) {
  if (partial.isObject()) return Json::Value(Json::objectValue);
  if (partial.isArray()) return Json::Value(Json::arrayValue);
  return Json::Value();
}

}  // namespace

std::string jsonToString(const Json::Value& value) {
  std::ostringstream out;
  try {
    compactWriter().write(value, &out);
  } catch (const std::exception& e) {
    cocos2d::log("jsonToString: %s", e.what());
    return "";
  }
  // Successful output ends in a line break; the "" of a failure has none.
  out << '\n';
  return out.str();
}

Json::Value stringToJson(const std::string& text) {
  Json::Value root;
  try {
    if (commentReader().parse(text.data(), text.data() + text.size(), &root, nullptr)) return root;
  } catch (const std::exception&) {
    // Nesting deeper than the reader's limit.
    return Json::Value();
  }
  // Text cut off inside an object, such as {"a":1, gives an empty object without "a".
  return emptied(root);
}
