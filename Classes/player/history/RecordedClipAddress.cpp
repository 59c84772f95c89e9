/*
 * Turns a recording's storage type, protocol, bucket and file name into a host and a path, or
 * refuses them. form() checks the protocol and the name first, picks an address by storage type,
 * and then lets certain bucket names replace that choice. The bucket checks decide what may become
 * a host name, and encodePath() and encodeComponent() decide what may stand in the path. Nothing
 * is kept between calls.
 */
#include "player/history/RecordedClipAddress.h"

#include "player/recorded/RecordingUrl.h"

namespace {

bool unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

}  // namespace

bool RecordedClipAddress::isLocalStorageBucket(const std::string& bucket) {
  // The colon belongs to the marker, so what follows must be a bare number of 1 to 10 digits: the
  // marker plus "42" passes, the marker alone or plus "4x" does not.
  const std::string marker = std::string(RecordingUrl::kLocalStorageHost) + ":";
  if (bucket.size() <= marker.size() || bucket.size() > marker.size() + 10 || bucket.compare(0, marker.size(), marker) != 0)
    return false;
  for (size_t i = marker.size(); i < bucket.size(); ++i)
    if (bucket[i] < '0' || bucket[i] > '9') return false;
  return true;
}

bool RecordedClipAddress::isPlainBucket(const std::string& bucket) {
  if (bucket.empty() || bucket.size() > 63) return false;
  for (char c : bucket) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
              c == '-';
    if (!ok) return false;
  }
  return true;
}

// Works on bytes, not characters, so a two-byte UTF-8 letter becomes two escapes. A "/" is escaped
// too, which is why encodePath() splits the name before calling this.
std::string RecordedClipAddress::encodeComponent(const std::string& text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (unreserved(c)) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      // High half first: a space is 0x20, giving digits 2 and 0, hence "%20". The unsigned byte
      // keeps the index within 0 to 15.
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

std::string RecordedClipAddress::encodePath(const std::string& fileName) {
  if (fileName.empty() || fileName.size() > kMaxFileName) return "";
  std::string out;
  size_t start = 0;
  for (;;) {
    size_t slash = fileName.find('/', start);
    std::string segment = fileName.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    // An empty segment comes from a leading, trailing or doubled slash, so "a//b" is refused as a
    // whole, while "a b/c" gives "a%20b/c".
    if (segment.empty() || segment == "." || segment == "..") return "";
    for (unsigned char c : segment)
      if (c < 0x20 || c == 0x7F) return "";
    if (!out.empty()) out += '/';
    out += encodeComponent(segment);
    if (slash == std::string::npos) return out;
    start = slash + 1;
  }
}

bool RecordedClipAddress::form(const Config& config, const std::string& storageType,
                               const std::string& protocolIn, const std::string& bucket,
                               const std::string& fileName, std::string* host, std::string* path) {
  const std::string protocol = protocolIn.empty() ? "http" : protocolIn;
  if (protocol != "http" && protocol != "https") return false;
  if (fileName.empty() || fileName.size() > kMaxFileName) return false;
  // May be empty here without failing: the two stores addressed by file id use the whole name as
  // one component, and the other branches test it themselves.
  const std::string encoded = encodePath(fileName);
  if (storageType == "googleDrive") {
    *host = protocol + "://" + config.driveHost;
    *path = "/drive/v3/files/" + encodeComponent(fileName) + "?alt=media";
  } else if (storageType == "B2") {
    *host = protocol + "://" + config.b2Host;
    *path = "/b2api/v1/b2_download_file_by_id?fileId=" + encodeComponent(fileName);
  } else {
    // A device's own disk is named by the marker host and its address id.
    if (!(isPlainBucket(bucket) || isLocalStorageBucket(bucket)) || encoded.empty()) return false;
    *host = protocol + "://" + bucket;
    *path = "/" + encoded;
  }
  // The bucket has the last word and overwrites what the storage type chose. Since host and path
  // may already be written when a later branch returns false, a caller may use them only after
  // true.
  if (bucket == "s3bkt") {
    if (config.testStore.empty() || encoded.empty()) return false;
    *host = config.testStore;
    *path = "/" + encoded;
  } else if (!config.secondStoreBucket.empty() && bucket == config.secondStoreBucket) {
    if (config.secondStore.empty() || encoded.empty()) return false;
    *host = config.secondStore;
    *path = "/" + encoded;
  } else if (bucket.find("video0") != std::string::npos) {
    // Tested again because the two file id branches above accept a bucket unchecked.
    if (!isPlainBucket(bucket) || encoded.empty()) return false;
    *host = "http://" + bucket + config.s3WebsiteSuffix;
    *path = "/" + encoded;
  }
  return true;
}
