#pragma once

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>
#include <string>

#include "core/expected.h"

namespace tessary::testcluster {

struct X509Free {
  void operator()(X509* x) const { X509_free(x); }
};
struct PKeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};

// A fresh certificate authority and a server certificate it signed for
// 127.0.0.1, ::1 and localhost; EC P-256 keys, valid from an hour ago for ten years.
struct ServerCertificates {
  std::string ca_pem;
  std::unique_ptr<X509, X509Free> cert;
  std::unique_ptr<EVP_PKEY, PKeyFree> key;
};

Expected<ServerCertificates> GenerateServerCertificates();

}  // namespace tessary::testcluster
