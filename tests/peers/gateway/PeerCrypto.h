// The stand-in gateway's own cryptography, written straight on OpenSSL so a
// shared bug with the client's helpers cannot hide: AES-128/192/256-CBC with
// a zero IV and strict PKCS#7, and raw RSA-1024 with a key kept in a file.
// Stateless functions plus one immutable key object; any thread.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace gatewaypeer {

// One raw RSA-1024 block, in and out.
constexpr size_t kRsaBlock = 128;

// False when the ciphertext is not whole blocks or its padding is not
// PKCS#7: a body that does not decrypt under the key is refused, not guessed.
bool aesDecryptStrict(const std::string& key, const std::string& cipher, std::string* plain);
std::string aesEncrypt(const std::string& key, const std::string& plain);

class PeerRsaKey {
 public:
  // Loads the PEM private key at path, or makes a 1024-bit key (e = 65537)
  // and stores it there (0600). Null when neither works.
  static std::unique_ptr<PeerRsaKey> loadOrCreate(const std::string& path);
  ~PeerRsaKey();

  // "PUBLIC KEY" PEM text.
  const std::string& publicKeyPem() const { return publicPem_; }
  // Raw decryption of 128-byte blocks, each result left-padded to 128.
  // False for a length that is not whole blocks or a block that fails.
  bool decryptBlocks(const std::string& cipher, std::string* plain) const;
  // Raw encryption of one 128-byte block under a public key PEM (both PEM
  // forms), for tests that play a client.
  static bool encryptBlock(const std::string& publicPem, const std::string& block, std::string* out);

 private:
  PeerRsaKey() = default;
  void* key_ = nullptr;  // EVP_PKEY
  std::string publicPem_;
};

}  // namespace gatewaypeer
