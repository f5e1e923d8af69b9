// Puts the local test server's certificate authority into the Root store of
// the tests' wine prefix, in a process of its own: wine reads that store
// once per process, so a test process that added it itself would not yet
// trust it. The download tests' fixture runs this before them.
#include <cstdio>
#include <exception>

#include "local_https.h"

int main() {
  try {
    if (!quillmere::test::local_https()) {
      std::fputs("qm_trust_test_ca: the local HTTPS server is not running\n", stderr);
      return 1;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "qm_trust_test_ca: %s\n", e.what());
    return 1;
  }
  return 0;
}
