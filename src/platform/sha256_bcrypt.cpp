/*
 * Computes SHA-256 through Windows CNG (bcrypt). One algorithm provider is opened once and shared
 * by the whole process. Each Sha256 owns a hash object whose working memory, sized by the
 * provider's object-length property, lives in its Impl. Data is fed in bounded chunks, and the
 * 32-byte digest is then written out as hex. Any failed call throws Error.
 */
#include <windows.h>
// bcrypt.h needs the types of windows.h first.
#include <bcrypt.h>

#include <vector>

#include "platform/error.h"
#include "platform/sha256.h"

namespace quillmere::platform {

struct Sha256::Impl {
  BCRYPT_HASH_HANDLE hash = nullptr;
  std::vector<unsigned char> object;
};

namespace {

[[noreturn]] void fail() {
  throw Error("Falha interna ao calcular o SHA-256.");
}
// Success and informational NTSTATUS values are non-negative, while warning and error values have
// the top bit set.
bool ok(NTSTATUS status) {
  return status >= 0;
}

// The algorithm provider is opened once and shared: bcrypt allows its use
// from several threads at once.
BCRYPT_ALG_HANDLE provider() {
  // A failed open leaves alg null and is never retried, so every later call throws.
  static BCRYPT_ALG_HANDLE alg = [] {
    BCRYPT_ALG_HANDLE h = nullptr;
    if (!ok(BCryptOpenAlgorithmProvider(&h, BCRYPT_SHA256_ALGORITHM, nullptr, 0))) h = nullptr;
    return h;
  }();
  if (!alg) fail();
  return alg;
}

}  // namespace

Sha256::Sha256() : impl_(std::make_unique<Impl>()) {
  DWORD object_size = 0;
  ULONG got = 0;
  if (!ok(BCryptGetProperty(provider(), BCRYPT_OBJECT_LENGTH,
                            reinterpret_cast<PUCHAR>(&object_size), sizeof object_size, &got, 0))) {
    fail();
  }
  // BCryptCreateHash works inside this buffer, so it must stay alive as long as the hash handle
  // does.
  impl_->object.resize(object_size);
  if (!ok(BCryptCreateHash(provider(), &impl_->hash, impl_->object.data(), object_size, nullptr, 0,
                           0))) {
    fail();
  }
}

Sha256::~Sha256() {
  if (impl_->hash) BCryptDestroyHash(impl_->hash);
}

void Sha256::update(const void* data, std::size_t size) {
  const unsigned char* p = static_cast<const unsigned char*>(data);
  while (size > 0) {
    // BCryptHashData takes a ULONG length, so input goes in pieces of at most 2^30 bytes; 3 GiB
    // becomes three calls.
    const ULONG chunk = size > (1u << 30) ? (1u << 30) : static_cast<ULONG>(size);
    if (!ok(BCryptHashData(impl_->hash, const_cast<PUCHAR>(p), chunk, 0))) fail();
    p += chunk;
    size -= chunk;
  }
}

std::string Sha256::finish_hex() {
  unsigned char digest[32];
  if (!ok(BCryptFinishHash(impl_->hash, digest, sizeof digest, 0))) fail();
  static const char digits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char b : digest) {
    hex += digits[b >> 4];
    hex += digits[b & 15];
  }
  return hex;
}

}  // namespace quillmere::platform
