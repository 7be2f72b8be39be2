/*
 * Makes a throwaway P-256 certificate authority and a server certificate signed by it, then writes
 * both certificates and the server's private key as PEM files into the given folder. The
 * authority's own key is never written, so it is gone once the call returns. Extensions have to be
 * added before signing, because the signature covers them. A failed check throws
 * std::runtime_error, and the owning pointers free whatever was made until then.
 */
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>
#include <stdexcept>

#include "tests/support/SkyvaultService.h"

namespace skyvault::testing {

namespace {

// One deleter serves all three OpenSSL types: overload resolution picks the matching free function
// for each unique_ptr.
struct Free {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
    void operator()(X509* x) const { X509_free(x); }
    void operator()(BIO* b) const { BIO_free(b); }
};
using Key = std::unique_ptr<EVP_PKEY, Free>;
using Cert = std::unique_ptr<X509, Free>;

void check(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string("test certificate: ") + what);
}

// The context names issuer and subject so that a value such as "hash" can be computed from the
// subject's public key, which must therefore be set already. X509_add_ext stores a copy, so the
// extension is freed here.
void addExtension(X509* cert, X509* issuer, int nid, const std::string& value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
    check(ext != nullptr, "extension");
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

Cert makeCertificate(EVP_PKEY* key, const std::string& commonName, long serial, X509* issuer,
                     EVP_PKEY* issuerKey) {
    Cert cert(X509_new());
    check(cert != nullptr, "new");
    // The field holds the version less one: 2 means X.509 v3, the version that allows extensions.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
    // Valid from one hour ago until two days from now, so a clock slightly behind still accepts
    // it.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 2 * 86400);
    X509_set_pubkey(cert.get(), key);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1,
                               0);
    // Without an issuer the subject name is used for both, as a root needs. The caller still has
    // to sign the result.
    X509_set_issuer_name(cert.get(), issuer ? X509_get_subject_name(issuer) : name);
    (void)issuerKey;
    return cert;
}

void writePem(const std::string& path, X509* cert, EVP_PKEY* key) {
    std::unique_ptr<BIO, Free> bio(BIO_new_file(path.c_str(), "w"));
    check(bio != nullptr, "open file");
    // A null certificate or key is left out of the file. The key is written unencrypted, as no
    // cipher is given.
    if (cert) check(PEM_write_bio_X509(bio.get(), cert) == 1, "write certificate");
    if (key)
        check(PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1,
              "write key");
}

}  // namespace

TestCertificates makeTestCertificates(const std::string& folder,
                                      const std::vector<std::string>& names) {
    Key caKey(EVP_EC_gen("P-256"));
    Key serverKey(EVP_EC_gen("P-256"));
    check(caKey && serverKey, "key");

    Cert ca = makeCertificate(caKey.get(), "Larderly Test CA", 1, nullptr, nullptr);
    addExtension(ca.get(), ca.get(), NID_basic_constraints, "critical,CA:TRUE");
    addExtension(ca.get(), ca.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
    addExtension(ca.get(), ca.get(), NID_subject_key_identifier, "hash");
    check(X509_sign(ca.get(), caKey.get(), EVP_sha256()) > 0, "sign CA");

    Cert server =
        makeCertificate(serverKey.get(), "Larderly Test Service", 2, ca.get(), caKey.get());
    addExtension(server.get(), ca.get(), NID_basic_constraints, "critical,CA:FALSE");
    addExtension(server.get(), ca.get(), NID_ext_key_usage, "serverAuth");
    std::string san;
    // The comma goes before every name but the first: "DNS:a" and "DNS:b" give "DNS:a,DNS:b". The
    // names must carry their type prefix already.
    for (const auto& n : names) san += (san.empty() ? "" : ",") + n;
    addExtension(server.get(), ca.get(), NID_subject_alt_name, san);
    check(X509_sign(server.get(), caKey.get(), EVP_sha256()) > 0, "sign server");

    TestCertificates out{folder + "/ca.pem", folder + "/server.pem", folder + "/server-key.pem"};
    writePem(out.caFile, ca.get(), nullptr);
    writePem(out.certificateFile, server.get(), nullptr);
    writePem(out.keyFile, nullptr, serverKey.get());
    return out;
}

}  // namespace skyvault::testing
