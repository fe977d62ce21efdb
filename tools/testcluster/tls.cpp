/*
 * Builds a throwaway certificate authority and a server certificate in memory with OpenSSL.
 * GenerateServerCertificates makes two keys, self-signs the CA, then signs the server certificate
 * with the CA key. NewCert fills in what both certificates share and AddExtension adds the rest,
 * with signing last because the signature covers all of it. A failed step returns through
 * OpenSSLError. The CA key is freed on return, so nothing more can be signed by that authority.
 */
#include "testcluster/tls.h"

#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>

namespace tessary::testcluster {
namespace {

// Reports the earliest error in OpenSSL's per-thread queue and clears the rest, so that a later
// failure doesn't pick up a stale message.
Error OpenSSLError(const char* what) {
  char buf[256] = "unknown error";
  if (const unsigned long code = ERR_get_error(); code != 0) {
    ERR_error_string_n(code, buf, sizeof buf);
  }
  ERR_clear_error();
  return Error::New(std::string("generate certificates: ") + what + ": " + buf);
}

std::unique_ptr<EVP_PKEY, PKeyFree> NewKey() {
  return std::unique_ptr<EVP_PKEY, PKeyFree>(EVP_EC_gen("P-256"));
}

bool AddExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  // The context lets "hash" derive an ID from the key of `cert`, and "keyid:always" copy the ID
  // held by `issuer`. The key of `cert` must therefore be set already.
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (ext == nullptr) {
    return false;
  }
  // X509_add_ext stores a copy, so `ext` is freed here whether or not it succeeds.
  const bool ok = X509_add_ext(cert, ext, -1) == 1;
  X509_EXTENSION_free(ext);
  return ok;
}

// A certificate for `key` with subject CN=`cn`, not yet signed.
std::unique_ptr<X509, X509Free> NewCert(EVP_PKEY* key, const char* cn) {
  std::unique_ptr<X509, X509Free> cert(X509_new());
  if (!cert) {
    return nullptr;
  }
  unsigned char serial[16];
  if (RAND_bytes(serial, sizeof serial) != 1) {
    return nullptr;
  }
  serial[0] &= 0x7f;  // positive, as Go's x509 demands
  BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
  const bool serial_ok =
      bn != nullptr && BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert.get())) != nullptr;
  BN_free(bn);
  X509_NAME* name = X509_get_subject_name(cert.get());
  // The version field counts from zero: 2 means X.509 v3, which extensions require.
  if (!serial_ok || X509_set_version(cert.get(), 2) != 1 ||
      X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600) == nullptr ||
      X509_gmtime_adj(X509_getm_notAfter(cert.get()), 10L * 365 * 24 * 3600) == nullptr ||
      X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(cn), -1, -1,
                                 0) != 1 ||
      X509_set_pubkey(cert.get(), key) != 1) {
    return nullptr;
  }
  return cert;
}

}  // namespace

Expected<ServerCertificates> GenerateServerCertificates() {
  auto ca_key = NewKey();
  auto server_key = NewKey();
  if (!ca_key || !server_key) {
    return OpenSSLError("EC key");
  }
  auto ca = NewCert(ca_key.get(), "testcluster-ca");
  // The CA needs its subject key identifier before the server certificate is built, whose
  // authority key identifier is copied from it.
  if (!ca || X509_set_issuer_name(ca.get(), X509_get_subject_name(ca.get())) != 1 ||
      !AddExtension(ca.get(), ca.get(), NID_basic_constraints, "critical,CA:TRUE") ||
      !AddExtension(ca.get(), ca.get(), NID_key_usage, "critical,keyCertSign,cRLSign,digitalSignature") ||
      !AddExtension(ca.get(), ca.get(), NID_subject_key_identifier, "hash") ||
      X509_sign(ca.get(), ca_key.get(), EVP_sha256()) == 0) {
    return OpenSSLError("CA certificate");
  }
  auto cert = NewCert(server_key.get(), "testcluster");
  if (!cert || X509_set_issuer_name(cert.get(), X509_get_subject_name(ca.get())) != 1 ||
      !AddExtension(cert.get(), ca.get(), NID_basic_constraints, "critical,CA:FALSE") ||
      !AddExtension(cert.get(), ca.get(), NID_key_usage, "critical,digitalSignature") ||
      !AddExtension(cert.get(), ca.get(), NID_ext_key_usage, "serverAuth") ||
      !AddExtension(cert.get(), ca.get(), NID_authority_key_identifier, "keyid:always") ||
      !AddExtension(cert.get(), ca.get(), NID_subject_alt_name, "IP:127.0.0.1,IP:::1,DNS:localhost") ||
      X509_sign(cert.get(), ca_key.get(), EVP_sha256()) == 0) {
    return OpenSSLError("server certificate");
  }

  BIO* bio = BIO_new(BIO_s_mem());
  if (bio == nullptr || PEM_write_bio_X509(bio, ca.get()) != 1) {
    BIO_free(bio);
    return OpenSSLError("CA PEM");
  }
  char* data = nullptr;
  const long len = BIO_get_mem_data(bio, &data);
  ServerCertificates out;
  // `data` points into the buffer owned by the BIO, so the text must be copied before BIO_free.
  out.ca_pem.assign(data, std::size_t(len));
  BIO_free(bio);
  out.cert = std::move(cert);
  out.key = std::move(server_key);
  return out;
}

}  // namespace tessary::testcluster
