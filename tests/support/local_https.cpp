#include "local_https.h"

#include <fstream>
#include <map>
#include <stdexcept>

#include "platform/environment.h"
#include "platform/paths.h"

#ifdef _WIN32
#include <windows.h>
// wincrypt.h needs the types of windows.h first.
#include <wincrypt.h>
#endif

namespace fs = std::filesystem;

namespace quillmere::test {

namespace {

// The fixture writes Linux paths; the Windows build under wine reaches them
// through drive Z:.
fs::path from_fixture(const std::string& text) {
#ifdef _WIN32
  if (!text.empty() && text[0] == '/') {
    std::string windows = "Z:" + text;
    for (char& c : windows) {
      if (c == '/') c = '\\';
    }
    return platform::path_from_utf8(windows);
  }
#endif
  return platform::path_from_utf8(text);
}

void trust(const LocalHttps& server) {
#ifdef _WIN32
  // WinHTTP trusts the system's Root stores. wine 8 builds chains from the
  // machine's Root store only (an authority in the user's store leaves the
  // chain partial), and it keeps that store's registry part apart from the
  // system's own roots: the authority goes straight into the registry part,
  // which asks nothing in the tests' wine prefix. Older test authorities are
  // dropped first so they do not pile up.
  std::ifstream f(server.ca_der, std::ios::binary);
  const std::string der((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  HCERTSTORE store = CertOpenStore(CERT_STORE_PROV_SYSTEM_REGISTRY_W, 0, 0,
                                   CERT_SYSTEM_STORE_LOCAL_MACHINE, L"ROOT");
  if (!store) throw std::runtime_error("cannot open the machine's Root store");
  // wine reads the store once per process, so the fixture does this in a
  // process of its own before the tests (qm_trust_test_ca); the tests then
  // find the authority in place and leave the store alone.
  // Looked up by its SHA-1 thumbprint: every test authority has the same name.
  PCCERT_CONTEXT wanted = CertCreateCertificateContext(
      X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der.data()), static_cast<DWORD>(der.size()));
  if (!wanted) throw std::runtime_error("the test authority is not a certificate");
  BYTE thumbprint[20];
  DWORD thumbprint_size = sizeof thumbprint;
  const BOOL hashed = CertGetCertificateContextProperty(wanted, CERT_SHA1_HASH_PROP_ID, thumbprint,
                                                        &thumbprint_size);
  CertFreeCertificateContext(wanted);
  if (!hashed) throw std::runtime_error("cannot hash the test authority");
  CRYPT_HASH_BLOB blob{thumbprint_size, thumbprint};
  PCCERT_CONTEXT present =
      CertFindCertificateInStore(store, X509_ASN_ENCODING, 0, CERT_FIND_SHA1_HASH, &blob, nullptr);
  if (present) {
    CertFreeCertificateContext(present);
    CertCloseStore(store, 0);
    return;
  }
  for (;;) {
    PCCERT_CONTEXT old = CertFindCertificateInStore(
        store, X509_ASN_ENCODING, 0, CERT_FIND_SUBJECT_STR_W, L"Quillmere Test CA", nullptr);
    if (!old) break;
    CertDeleteCertificateFromStore(old);
  }
  const BOOL added = CertAddEncodedCertificateToStore(
      store, X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der.data()),
      static_cast<DWORD>(der.size()), CERT_STORE_ADD_REPLACE_EXISTING, nullptr);
  CertCloseStore(store, 0);
  if (!added) throw std::runtime_error("cannot add the test authority to the Root store");
#else
  // libcurl takes the authorities from SSL_CERT_FILE when it is set; the
  // server is local, so no proxy of the machine may stand in between.
  platform::set_env("SSL_CERT_FILE", platform::path_to_utf8(server.ca_pem));
  for (const char* name : {"no_proxy", "NO_PROXY"}) platform::set_env(name, "127.0.0.1,localhost");
#endif
}

LocalHttps* load() {
  auto info = platform::get_env("QM_TEST_HTTPS_INFO");
  if (!info || info->empty()) info = QM_HTTPS_INFO_FILE;
  std::ifstream f(from_fixture(*info));
  if (!f) return nullptr;
  std::map<std::string, std::string> values;
  for (std::string line; std::getline(f, line);) {
    const auto eq = line.find('=');
    if (eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
  }
  auto* server = new LocalHttps;
  server->https_port = std::stoi(values.at("https_port"));
  server->untrusted_port = std::stoi(values.at("untrusted_port"));
  server->expired_port = std::stoi(values.at("expired_port"));
  server->wronghost_port = std::stoi(values.at("wronghost_port"));
  server->http_port = std::stoi(values.at("http_port"));
  server->ca_pem = from_fixture(values.at("ca_pem"));
  server->ca_der = from_fixture(values.at("ca_der"));
  server->www = from_fixture(values.at("www"));
  trust(*server);
  return server;
}

}  // namespace

std::string LocalHttps::url(const std::string& path, const std::string& kind) const {
  int port = https_port;
  std::string scheme = "https";
  if (kind == "untrusted") port = untrusted_port;
  if (kind == "expired") port = expired_port;
  if (kind == "wronghost") port = wronghost_port;
  if (kind == "http") {
    port = http_port;
    scheme = "http";
  }
#ifdef _WIN32
  // wine's check of the server's name compares DNS names only, never an IP
  // address; "localhost" is the same loopback server.
  const std::string host = "localhost";
#else
  const std::string host = "127.0.0.1";
#endif
  return scheme + "://" + host + ":" + std::to_string(port) + "/" + path;
}

fs::path LocalHttps::archive(const std::string& name) const {
  return www / "a" / platform::path_from_utf8(name);
}

const LocalHttps* local_https() {
  static const LocalHttps* server = load();
  return server;
}

}  // namespace quillmere::test
