/*
 * Hashes a whole buffer at once through a single Sha256.
 */
#include "platform/sha256.h"

namespace quillmere::platform {

std::string sha256_hex(std::string_view bytes) {
  Sha256 h;
  h.update(bytes);
  return h.finish_hex();
}

}  // namespace quillmere::platform
