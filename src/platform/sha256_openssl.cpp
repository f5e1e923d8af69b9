/*
 * Computes SHA-256 through OpenSSL's EVP digest interface. Each Sha256 owns one EVP context, set
 * up for SHA-256 at construction, fed by update and finalized once into hex. Any failed call
 * throws Error.
 */
#include <openssl/evp.h>

#include "platform/error.h"
#include "platform/sha256.h"

namespace quillmere::platform {

struct Sha256::Impl {
  EVP_MD_CTX* ctx = nullptr;
};

namespace {
[[noreturn]] void fail() {
  throw Error("Falha interna ao calcular o SHA-256.");
}
}  // namespace

Sha256::Sha256() : impl_(std::make_unique<Impl>()) {
  impl_->ctx = EVP_MD_CTX_new();
  if (!impl_->ctx || EVP_DigestInit_ex(impl_->ctx, EVP_sha256(), nullptr) != 1) {
    // EVP_MD_CTX_free accepts null, so this one call covers both a failed allocation and a failed
    // init.
    EVP_MD_CTX_free(impl_->ctx);
    fail();
  }
}

Sha256::~Sha256() {
  EVP_MD_CTX_free(impl_->ctx);
}

void Sha256::update(const void* data, std::size_t size) {
  if (size > 0 && EVP_DigestUpdate(impl_->ctx, data, size) != 1) fail();
}

std::string Sha256::finish_hex() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(impl_->ctx, digest, &length) != 1 || length != 32) fail();
  static const char digits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned i = 0; i < length; ++i) {
    hex += digits[digest[i] >> 4];
    hex += digits[digest[i] & 15];
  }
  return hex;
}

}  // namespace quillmere::platform
