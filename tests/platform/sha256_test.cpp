#include "platform/sha256.h"

#include <gtest/gtest.h>

namespace quillmere::platform {
namespace {

// Digests from FIPS 180-2's examples, fed in pieces of uneven sizes so that
// a lost or doubled piece in the streaming path shows.
TEST(Sha256, KnownDigestsFedInPieces) {
  const struct {
    std::string input;
    std::size_t piece;
    const char* digest;
  } cases[] = {
      {"", 1, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", 1, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", 7,
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'), 65537,
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const auto& c : cases) {
    Sha256 h;
    for (std::size_t at = 0; at < c.input.size(); at += c.piece) {
      h.update(c.input.data() + at, std::min(c.piece, c.input.size() - at));
    }
    EXPECT_EQ(h.finish_hex(), c.digest) << c.input.size() << " bytes";
    EXPECT_EQ(sha256_hex(c.input), c.digest);
  }
}

}  // namespace
}  // namespace quillmere::platform
