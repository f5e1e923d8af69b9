// The local HTTPS server of the download tests (tests/support/https_server.py,
// started by a CTest fixture): its ports, its certificate authority and the
// folder of archives it serves, read from the file that the fixture writes
// (or the one QM_TEST_HTTPS_INFO names). The first call also makes this
// process trust the authority.
#pragma once

#include <filesystem>
#include <string>

namespace quillmere::test {

struct LocalHttps {
  int https_port = 0;      // certificate from the test authority
  int untrusted_port = 0;  // self-signed
  int expired_port = 0;    // test authority, expired
  int wronghost_port = 0;  // test authority, another host name
  int http_port = 0;       // plain HTTP
  std::filesystem::path ca_pem, ca_der;
  std::filesystem::path www;  // served under /files/

  // "https://127.0.0.1:<port>/<path>" for the port of that kind
  // ("localhost" in the Windows build).
  std::string url(const std::string& path, const std::string& kind = "https") const;
  // A served archive made by the fixture: www / "a" / name.
  std::filesystem::path archive(const std::string& name) const;
};

// The server, or null when the tests run without the fixture (the caller
// skips then).
const LocalHttps* local_https();

}  // namespace quillmere::test
