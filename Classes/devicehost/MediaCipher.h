// AES-CBC over whole 16-byte blocks with a caller-held chaining value, as the
// media messages and ".fm" headers use it (zero IV per segment, no MAC: fixed
// by the viewers and stored files; never reuse it for anything new).
// Stateless; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class MediaCipher {
 public:
  static constexpr size_t kBlock = 16;

  // Encrypts data, the final partial block completed with zero bytes; iv is
  // advanced to the last ciphertext block. "" for a key that is not 16, 24
  // or 32 bytes long, or for empty data.
  static std::string encrypt(const std::string& key, const uint8_t* data, size_t n,
                             uint8_t iv[kBlock]);
  // Decrypts whole blocks (a trailing partial block is ignored); iv is
  // advanced to the last ciphertext block. "" for an unusable key.
  static std::string decrypt(const std::string& key, const uint8_t* data, size_t n,
                             uint8_t iv[kBlock]);
};
