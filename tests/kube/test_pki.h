#pragma once

// Certificates made at test time with OpenSSL: a CA, server certificates for
// chosen names, and client certificates, all as PEM text.

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace tessary::kube::testing {

struct Pem {
  std::string cert;
  std::string key;
};

namespace pki_detail {

struct X509Free {
  void operator()(X509* x) const { X509_free(x); }
};
struct KeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct BioFree {
  void operator()(BIO* b) const { BIO_free(b); }
};
using X509Ptr = std::unique_ptr<X509, X509Free>;
using KeyPtr = std::unique_ptr<EVP_PKEY, KeyFree>;
using BioPtr = std::unique_ptr<BIO, BioFree>;

inline std::string BioText(BIO* bio) {
  char* data = nullptr;
  const long n = BIO_get_mem_data(bio, &data);
  return std::string(data, static_cast<size_t>(n));
}

inline X509Ptr ParseCert(const std::string& pem) {
  BioPtr bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  return X509Ptr(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
}

inline KeyPtr ParseKey(const std::string& pem) {
  BioPtr bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  return KeyPtr(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
}

inline void AddExt(X509* cert, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
  if (ext == nullptr) {
    throw std::runtime_error("bad certificate extension " + value);
  }
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

}  // namespace pki_detail

enum class CertUse { kCa, kServer, kClient };

// A certificate for `common_name` (organisation `org` when set) signed by
// `issuer` (self-signed when null); `sans` is a subjectAltName list such as
// "DNS:localhost,IP:127.0.0.1".
inline Pem MakeCert(const Pem* issuer, const std::string& common_name, CertUse use,
                    const std::string& sans = "", const std::string& org = "") {
  using namespace pki_detail;
  KeyPtr key(EVP_EC_gen("P-256"));
  X509Ptr cert(X509_new());
  X509_set_version(cert.get(), 2);
  unsigned char serial[8];
  RAND_bytes(serial, sizeof serial);
  serial[0] &= 0x7f;
  BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
  BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert.get()));
  BN_free(bn);
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 24 * 3600);
  X509_set_pubkey(cert.get(), key.get());
  X509_NAME* name = X509_get_subject_name(cert.get());
  if (!org.empty()) {
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(org.c_str()),
                               -1, -1, 0);
  }
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(common_name.c_str()), -1, -1, 0);
  X509Ptr issuer_cert;
  KeyPtr issuer_key;
  if (issuer != nullptr) {
    issuer_cert = ParseCert(issuer->cert);
    issuer_key = ParseKey(issuer->key);
  }
  X509* signer_cert = issuer ? issuer_cert.get() : cert.get();
  X509_set_issuer_name(cert.get(), X509_get_subject_name(signer_cert));
  switch (use) {
    case CertUse::kCa:
      AddExt(cert.get(), signer_cert, NID_basic_constraints, "critical,CA:TRUE");
      AddExt(cert.get(), signer_cert, NID_key_usage, "critical,keyCertSign,cRLSign,digitalSignature");
      AddExt(cert.get(), signer_cert, NID_subject_key_identifier, "hash");
      break;
    case CertUse::kServer:
      AddExt(cert.get(), signer_cert, NID_basic_constraints, "critical,CA:FALSE");
      AddExt(cert.get(), signer_cert, NID_key_usage, "critical,digitalSignature,keyEncipherment");
      AddExt(cert.get(), signer_cert, NID_ext_key_usage, "serverAuth");
      break;
    case CertUse::kClient:
      AddExt(cert.get(), signer_cert, NID_basic_constraints, "critical,CA:FALSE");
      AddExt(cert.get(), signer_cert, NID_key_usage, "critical,digitalSignature");
      AddExt(cert.get(), signer_cert, NID_ext_key_usage, "clientAuth");
      break;
  }
  if (!sans.empty()) {
    AddExt(cert.get(), signer_cert, NID_subject_alt_name, sans);
  }
  X509_sign(cert.get(), issuer ? issuer_key.get() : key.get(), EVP_sha256());

  Pem out;
  BioPtr cert_bio(BIO_new(BIO_s_mem()));
  PEM_write_bio_X509(cert_bio.get(), cert.get());
  out.cert = BioText(cert_bio.get());
  BioPtr key_bio(BIO_new(BIO_s_mem()));
  PEM_write_bio_PrivateKey(key_bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr);
  out.key = BioText(key_bio.get());
  return out;
}

// The certificates most tests share, made once per process.
struct TestPki {
  Pem ca;
  Pem server;        // localhost and 127.0.0.1
  Pem named;         // only the name kube.test, for tls-server-name
  Pem client;        // CN alice, O developers
  Pem other_ca;      // a CA nobody trusts
  Pem other_server;  // 127.0.0.1, signed by other_ca

  static const TestPki& Get() {
    static const TestPki pki = [] {
      TestPki p;
      p.ca = MakeCert(nullptr, "test-ca", CertUse::kCa);
      p.server = MakeCert(&p.ca, "kube-apiserver", CertUse::kServer, "DNS:localhost,IP:127.0.0.1");
      p.named = MakeCert(&p.ca, "kube.test", CertUse::kServer, "DNS:kube.test");
      p.client = MakeCert(&p.ca, "alice", CertUse::kClient, "", "developers");
      p.other_ca = MakeCert(nullptr, "other-ca", CertUse::kCa);
      p.other_server = MakeCert(&p.other_ca, "impostor", CertUse::kServer, "DNS:localhost,IP:127.0.0.1");
      return p;
    }();
    return pki;
  }
};

}  // namespace tessary::kube::testing
