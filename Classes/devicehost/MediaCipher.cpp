/*
 * Encrypts and decrypts byte runs with AES-CBC through OpenSSL. Both directions cut the input to
 * whole blocks and pass them to run, which picks the cipher by key length and writes the next
 * chaining value back to the caller's iv. Consecutive calls with the same iv array therefore
 * continue one chain.
 */
#include "devicehost/MediaCipher.h"

#include <openssl/evp.h>

#include <cstring>
#include <memory>

namespace {

const EVP_CIPHER* cipherFor(size_t keyLength) {
  switch (keyLength) {
    case 16:
      return EVP_aes_128_cbc();
    case 24:
      return EVP_aes_192_cbc();
    case 32:
      return EVP_aes_256_cbc();
    default:
      return nullptr;
  }
}

struct CtxDeleter {
  void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};

// Runs whole blocks through CBC without padding; out has n bytes.
bool run(bool encrypt, const std::string& key, const uint8_t* in, size_t n, uint8_t* out,
         uint8_t iv[MediaCipher::kBlock]) {
  const EVP_CIPHER* cipher = cipherFor(key.size());
  if (!cipher || n == 0 || n % MediaCipher::kBlock != 0) return false;
  // One context per thread: setting it up costs more than a small record.
  thread_local std::unique_ptr<EVP_CIPHER_CTX, CtxDeleter> ctx(EVP_CIPHER_CTX_new());
  if (!ctx) return false;
  const auto* k = reinterpret_cast<const unsigned char*>(key.data());
  // Key and iv are set anew on each call, so nothing carries over from the thread's previous use
  // of the context.
  if (EVP_CipherInit_ex(ctx.get(), cipher, nullptr, k, iv, encrypt ? 1 : 0) != 1) return false;
  // With padding on, decryption would hold back the last block and the length check below would
  // fail.
  EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
  int written = 0;
  if (EVP_CipherUpdate(ctx.get(), out, &written, in, static_cast<int>(n)) != 1) return false;
  if (static_cast<size_t>(written) != n) return false;
  // The chaining value is the last ciphertext block: in out when encrypting, in the input when
  // decrypting. It is read after the update, so decryption must not write over its own input.
  const uint8_t* last = (encrypt ? out : in) + n - MediaCipher::kBlock;
  memcpy(iv, last, MediaCipher::kBlock);
  return true;
}

}  // namespace

// For n = 20, 16 bytes are encrypted directly, then the last 4 with 12 zeros, giving 32 bytes. The
// real length is not recorded, and only the last piece of a chain should have a partial block.
std::string MediaCipher::encrypt(const std::string& key, const uint8_t* data, size_t n,
                                 uint8_t iv[kBlock]) {
  if (n == 0) return "";
  size_t whole = n / kBlock * kBlock;
  size_t padded = (n + kBlock - 1) / kBlock * kBlock;
  std::string out(padded, '\0');
  auto* o = reinterpret_cast<uint8_t*>(out.data());
  if (whole > 0 && !run(true, key, data, whole, o, iv)) return "";
  if (padded > whole) {
    uint8_t tail[kBlock] = {};
    memcpy(tail, data + whole, n - whole);
    if (!run(true, key, tail, kBlock, o + whole, iv)) return "";
  }
  return out;
}

// Zero bytes added by encrypt stay in the result. Input shorter than one block also gives "", with
// iv unchanged.
std::string MediaCipher::decrypt(const std::string& key, const uint8_t* data, size_t n,
                                 uint8_t iv[kBlock]) {
  size_t whole = n / kBlock * kBlock;
  if (whole == 0) return "";
  std::string out(whole, '\0');
  if (!run(false, key, data, whole, reinterpret_cast<uint8_t*>(out.data()), iv)) return "";
  return out;
}
