/*
 * Builds the URL and the headers of a signed S3 upload from one Request. headers() asks
 * signature(), which hashes the canonical request into the string to sign and runs it through a
 * chain of HMACs. The caller fills in amzDate and payloadHash beforehand, and the same Request
 * must serve url() and headers(), since the key, date and hash are all signed. A failed hash
 * travels up as an empty string.
 */
#include "devicehost/cloud/S3Signer.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <ctime>

namespace {

std::string hex(const unsigned char* data, size_t length) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  out.reserve(length * 2);
  for (size_t i = 0; i < length; ++i) {
    out += digits[data[i] >> 4];
    out += digits[data[i] & 15];
  }
  return out;
}

bool unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
         c == '.' || c == '~';
}

// The first eight characters: "19700101T000000Z" gives "19700101". The credential scope and the
// signing key both use this day, so they agree.
std::string dateOf(const S3Signer::Request& r) { return r.amzDate.substr(0, 8); }

std::string scopeOf(const S3Signer::Request& r) { return dateOf(r) + "/" + r.region + "/s3/aws4_request"; }

}  // namespace

std::string S3Signer::uriEncode(const std::string& text, bool keepSlash) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  // Unsigned, so that c >> 4 stays within 0 to 15 for bytes above 127. A space becomes "%20", the
  // bytes C3 A9 become "%C3%A9".
  for (unsigned char c : text) {
    if (unreserved(c) || (keepSlash && c == '/')) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += digits[c >> 4];
      out += digits[c & 15];
    }
  }
  return out;
}

std::string S3Signer::canonicalUri(const std::string& key) { return "/" + uriEncode(key, true); }

std::string S3Signer::storageClass(const std::string& key) {
  // Without a slash, find gives npos and the whole key is compared.
  const std::string folder = key.substr(0, key.find('/'));
  if (folder == "4h") return "REDUCED_REDUNDANCY";
  if (folder == "30d") return "STANDARD_IA";
  return "STANDARD";
}

std::string S3Signer::canonicalRequest(const Request& r) {
  // The lines stand in the order of kSignedHeaders, which the signature depends on; a header added
  // here must go there too, at the same place.
  std::string headers = "content-length:" + std::to_string(r.contentLength) + "\n" +
                        "content-type:application/octet-stream\n" + "host:" + r.host + "\n" +
                        "x-amz-acl:public-read\n" + "x-amz-content-sha256:" + r.payloadHash + "\n" +
                        "x-amz-date:" + r.amzDate + "\n" + "x-amz-storage-class:" + storageClass(r.key);
  // The empty line after the URI is the query string, which is empty here. The "\n\n" after the
  // headers ends the last of them and adds the blank line that closes the block.
  return "PUT\n" + canonicalUri(r.key) + "\n\n" + headers + "\n\n" + kSignedHeaders + "\n" + r.payloadHash;
}

std::string S3Signer::stringToSign(const Request& r) {
  std::string hash = sha256Hex(canonicalRequest(r));
  if (hash.empty()) return "";
  return "AWS4-HMAC-SHA256\n" + r.amzDate + "\n" + scopeOf(r) + "\n" + hash;
}

std::string S3Signer::signature(const Request& r) {
  std::string toSign = stringToSign(r);
  if (toSign.empty() || r.amzDate.size() < 8) return "";
  // Each step's raw 32 bytes are the key of the next, narrowing the secret to one day, region and
  // service; hex text here would give another signature.
  std::string key = hmacSha256("AWS4" + r.secretKey, dateOf(r));
  key = hmacSha256(key, r.region);
  key = hmacSha256(key, "s3");
  key = hmacSha256(key, "aws4_request");
  std::string mac = hmacSha256(key, toSign);
  if (mac.size() != 32) return "";
  return hex(reinterpret_cast<const unsigned char*>(mac.data()), mac.size());
}

// host and content-length are signed but not listed here, so the sender must add them with the
// values of the Request.
std::vector<std::string> S3Signer::headers(const Request& r) {
  return {
      "Content-Type: application/octet-stream",
      "x-amz-acl: public-read",
      "Authorization: AWS4-HMAC-SHA256 Credential=" + r.accessKeyId + "/" + scopeOf(r) +
          ", SignedHeaders=" + kSignedHeaders + ", Signature=" + signature(r),
      "X-Amz-Date:" + r.amzDate,
      "x-amz-storage-class:" + storageClass(r.key),
      "x-amz-content-sha256:" + r.payloadHash,
  };
}

std::string S3Signer::url(const Request& r) { return "https://" + r.host + canonicalUri(r.key); }

std::string S3Signer::sha256Hex(const std::string& data) {
  return sha256Hex(reinterpret_cast<const uint8_t*>(data.data()), data.size());
}

std::string S3Signer::sha256Hex(const uint8_t* data, size_t length) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (EVP_Digest(data, length, digest, &size, EVP_sha256(), nullptr) != 1) return "";
  return hex(digest, size);
}

std::string S3Signer::hmacSha256(const std::string& key, const std::string& data) {
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  // Returned as raw bytes that may include zeros, hence the explicit size on return.
  if (!HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(data.data()),
            data.size(), mac, &size)) {
    return "";
  }
  return std::string(reinterpret_cast<char*>(mac), size);
}

std::string S3Signer::amzTimestamp(int64_t epochSeconds) {
  time_t t = static_cast<time_t>(epochSeconds);
  struct tm utc {};
  gmtime_r(&t, &utc);
  // The text takes 16 characters and its terminator for a four-digit year.
  char text[32];
  strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &utc);
  return text;
}
