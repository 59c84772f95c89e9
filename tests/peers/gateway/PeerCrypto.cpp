/*
 * Encrypts and decrypts frame bodies with AES-CBC, and single blocks with unpadded RSA, through
 * OpenSSL's EVP calls. Both AES functions check their input or result around runCipher, which does
 * the work for either direction. A PeerRsaKey owns one private key, read from a file or generated,
 * along with its public half as PEM text. Failures come back as false, null or an empty string,
 * and OpenSSL's objects are freed on those roads too.
 */
#include "gateway/PeerCrypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <iterator>

namespace gatewaypeer {

namespace {

// The key's length alone picks the AES variant; any length but 16, 24 or 32 bytes gives null,
// which runCipher reports as failure.
const EVP_CIPHER* cipherFor(size_t keyLength) {
  switch (keyLength) {
    case 16: return EVP_aes_128_cbc();
    case 24: return EVP_aes_192_cbc();
    case 32: return EVP_aes_256_cbc();
    default: return nullptr;
  }
}

// On failure *out may hold scratch bytes, so callers must go by the result.
bool runCipher(bool encrypt, const std::string& key, const std::string& in, std::string* out) {
  const EVP_CIPHER* cipher = cipherFor(key.size());
  if (!cipher) return false;
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  if (!ctx) return false;
  unsigned char iv[16] = {};
  const auto* k = reinterpret_cast<const unsigned char*>(key.data());
  bool ok = EVP_CipherInit_ex(ctx, cipher, nullptr, k, iv, encrypt ? 1 : 0) == 1;
  // Padding adds at most one 16-byte block, so 32 spare bytes are enough. The string is cut to the
  // real length at the end: 16 plain bytes encrypt to 32.
  out->assign(in.size() + 32, '\0');
  int n1 = 0, n2 = 0;
  auto* o = reinterpret_cast<unsigned char*>(out->data());
  // Each step runs only if the ones before it succeeded, and the context is freed before the
  // result is looked at.
  ok = ok && EVP_CipherUpdate(ctx, o, &n1, reinterpret_cast<const unsigned char*>(in.data()),
                              static_cast<int>(in.size())) == 1;
  // EVP's final step checks the PKCS#7 padding on decryption.
  ok = ok && EVP_CipherFinal_ex(ctx, o + n1, &n2) == 1;
  EVP_CIPHER_CTX_free(ctx);
  if (!ok) return false;
  out->resize(static_cast<size_t>(n1 + n2));
  return true;
}

// A missing or unreadable file gives an empty string, which loadOrCreate takes as "no key yet".
std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The caller owns the returned key and must free it; null means the text was not a usable public
// key.
EVP_PKEY* readPublic(const std::string& pem) {
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  char* name = nullptr;
  char* header = nullptr;
  unsigned char* der = nullptr;
  long length = 0;
  EVP_PKEY* key = nullptr;
  if (PEM_read_bio(bio, &name, &header, &der, &length) == 1) {
    // The d2i calls move the pointer they are given, so they get a copy and der keeps the address
    // to free.
    const unsigned char* p = der;
    std::string label = name;
    // The label tells the two encodings apart: one wraps the key with its algorithm, the other is
    // the bare RSA key.
    if (label == "PUBLIC KEY") key = d2i_PUBKEY(nullptr, &p, length);
    if (label == "RSA PUBLIC KEY") key = d2i_PublicKey(EVP_PKEY_RSA, nullptr, &p, length);
  }
  OPENSSL_free(name);
  OPENSSL_free(header);
  OPENSSL_free(der);
  BIO_free(bio);
  return key;
}

}  // namespace

bool aesDecryptStrict(const std::string& key, const std::string& cipher, std::string* plain) {
  // PKCS#7 adds at least one byte, so even an empty plaintext encrypts to one block; an empty
  // ciphertext cannot be valid.
  if (cipher.empty() || cipher.size() % 16 != 0) return false;
  return runCipher(false, key, cipher, plain);
}

std::string aesEncrypt(const std::string& key, const std::string& plain) {
  std::string out;
  // A successful result has at least 16 bytes, so an empty string can only mean failure.
  return runCipher(true, key, plain, &out) ? out : std::string();
}

std::unique_ptr<PeerRsaKey> PeerRsaKey::loadOrCreate(const std::string& path) {
  std::unique_ptr<PeerRsaKey> result(new PeerRsaKey());
  EVP_PKEY* key = nullptr;
  std::string pem = readAll(path);
  if (!pem.empty()) {
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    key = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
  }
  // Reached for a missing or empty file and also for one that does not parse, whose content is
  // then overwritten.
  if (!key) {
    key = EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", static_cast<size_t>(1024));
    if (!key) return nullptr;
    // If the file cannot be opened, the new key still serves this object, but it is not kept for
    // the next run.
    FILE* f = fopen(path.c_str(), "wb");
    if (f) {
      // The permissions are narrowed before the private key is written.
      chmod(path.c_str(), 0600);
      PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr);
      fclose(f);
    }
  }
  // From here the result owns the key, and its destructor frees it.
  result->key_ = key;
  BIO* out = BIO_new(BIO_s_mem());
  PEM_write_bio_PUBKEY(out, key);
  char* data = nullptr;
  long n = BIO_get_mem_data(out, &data);
  // The data pointer leads into the BIO's own buffer, so the text is copied before the BIO is
  // freed.
  result->publicPem_.assign(data, static_cast<size_t>(n));
  BIO_free(out);
  return result;
}

// The key is still null when generation failed and loadOrCreate gave up; EVP_PKEY_free accepts
// that.
PeerRsaKey::~PeerRsaKey() { EVP_PKEY_free(static_cast<EVP_PKEY*>(key_)); }

bool PeerRsaKey::decryptBlocks(const std::string& cipher, std::string* plain) const {
  if (cipher.empty() || cipher.size() % 128 != 0) return false;
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(static_cast<EVP_PKEY*>(key_), nullptr);
  bool ok = ctx && EVP_PKEY_decrypt_init(ctx) == 1 &&
            EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_NO_PADDING) == 1;
  plain->clear();
  // Blocks are decrypted one by one and joined in order. On failure, *plain keeps the blocks done
  // so far, so callers must check the result.
  for (size_t at = 0; ok && at < cipher.size(); at += 128) {
    unsigned char block[128];
    size_t n = sizeof block;
    ok = EVP_PKEY_decrypt(ctx, block, &n, reinterpret_cast<const unsigned char*>(cipher.data() + at),
                          128) == 1 && n <= 128;
    if (!ok) break;
    // Restores leading zeros if the result is shorter: 126 bytes get two in front. Each block thus
    // fills 128 bytes and header offsets stay right.
    plain->append(128 - n, '\0');
    plain->append(reinterpret_cast<char*>(block), n);
  }
  EVP_PKEY_CTX_free(ctx);
  return ok;
}

// Without padding, the block is taken as one big number that must be smaller than the key's
// modulus, and the modulus must itself be 128 bytes long; otherwise the encryption fails.
bool PeerRsaKey::encryptBlock(const std::string& publicPem, const std::string& block, std::string* out) {
  if (block.size() != 128) return false;
  EVP_PKEY* key = readPublic(publicPem);
  if (!key) return false;
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(key, nullptr);
  unsigned char buf[128];
  size_t n = sizeof buf;
  bool ok = ctx && EVP_PKEY_encrypt_init(ctx) == 1 &&
            EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_NO_PADDING) == 1 &&
            EVP_PKEY_encrypt(ctx, buf, &n, reinterpret_cast<const unsigned char*>(block.data()), 128) == 1;
  EVP_PKEY_CTX_free(ctx);
  EVP_PKEY_free(key);
  if (ok) out->assign(reinterpret_cast<char*>(buf), n);
  return ok;
}

}  // namespace gatewaypeer
