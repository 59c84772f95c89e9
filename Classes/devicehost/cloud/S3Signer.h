// AWS Signature Version 4 of one S3 PUT as the segment uploads send it: the
// canonical request, the string to sign, the signature and the headers.
// Stateless; any thread. Object keys are URI-encoded per path segment (the
// unreserved characters and "/" stay), in the URL and the canonical request
// alike, as S3 encodes the key it receives before checking the signature.
//
// Objects are stored "public-read": viewers fetch segments without a
// signature. That is safe only because what is stored is encrypted (the
// ".fm" header under the account's server key, the media under the camera
// key); nothing plain may ever be uploaded this way.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class S3Signer {
 public:
  struct Request {
    std::string accessKeyId;
    std::string secretKey;
    std::string region;
    std::string host;         // bucket + "." + the region's endpoint
    std::string key;          // the object key, not encoded
    std::string amzDate;      // "YYYYMMDDTHHMMSSZ"
    std::string payloadHash;  // lower-case hex SHA-256 of the body
    uint64_t contentLength = 0;
  };

  static constexpr const char* kSignedHeaders =
      "content-length;content-type;host;x-amz-acl;x-amz-content-sha256;x-amz-date;x-amz-storage-class";

  // RFC 3986 unreserved characters stay, every other byte becomes %XY.
  static std::string uriEncode(const std::string& text, bool keepSlash);
  // "/" + the key, each segment encoded.
  static std::string canonicalUri(const std::string& key);
  // "REDUCED_REDUNDANCY" for "4h/...", "STANDARD_IA" for "30d/...", else "STANDARD".
  static std::string storageClass(const std::string& key);
  static std::string canonicalRequest(const Request& r);
  static std::string stringToSign(const Request& r);
  // "" when a hash could not be computed.
  static std::string signature(const Request& r);
  // The request's headers in sending order (the signature inside).
  static std::vector<std::string> headers(const Request& r);
  static std::string url(const Request& r);

  static std::string sha256Hex(const std::string& data);
  static std::string sha256Hex(const uint8_t* data, size_t length);
  static std::string hmacSha256(const std::string& key, const std::string& data);
  // UTC "%Y%m%dT%H%M%SZ" of an epoch time in seconds.
  static std::string amzTimestamp(int64_t epochSeconds);
};
