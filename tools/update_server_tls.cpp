/*
 * Builds an https test server on a freshly generated 2048-bit RSA key and a self-signed
 * certificate for localhost that is valid from an hour ago until a day ahead. The certificate can
 * also be written as DER to a file. The server is then held to one TLS version and a cipher list.
 * TlsVersion turns the plan's text into OpenSSL's version number for MakeTlsServer. Any text it
 * does not know leaves the versions open.
 */
#include "tools/update_server_tls.h"

#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <fstream>

#include "tools/utc_days.h"

namespace {

// With a null output pointer, i2d_X509 allocates the DER buffer itself, which is freed once
// written. The result is the stream's state after the write, so a file that cannot be opened or
// written gives false.
bool WriteCertificate(X509* certificate, const std::filesystem::path& path) {
    unsigned char* der = nullptr;
    const int size = i2d_X509(certificate, &der);
    if (size <= 0) return false;
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(der), size);
    OPENSSL_free(der);
    return static_cast<bool>(file);
}

}  // namespace

std::optional<int> TlsVersion(const std::string& text) {
    if (text == "1.0") return TLS1_VERSION;
    if (text == "1.2") return TLS1_2_VERSION;
    if (text == "1.3") return TLS1_3_VERSION;
    return std::nullopt;
}

std::unique_ptr<httplib::Server> MakeTlsServer(const TlsPlan& plan) {
    EVP_PKEY* key = EVP_RSA_gen(2048);
    X509* certificate = X509_new();
    if (!key || !certificate) return nullptr;
    // The value 2 means X.509 version 3, which extensions such as subjectAltName need.
    X509_set_version(certificate, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1);
    X509_gmtime_adj(X509_getm_notBefore(certificate), -3600);
    X509_gmtime_adj(X509_getm_notAfter(certificate), kelvane::publish::kDay);
    X509_set_pubkey(certificate, key);
    X509_NAME* name = X509_get_subject_name(certificate);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("localhost"), -1, -1, 0);
    // The issuer is the subject's own name: the certificate is self-signed, which the key's
    // signature below matches.
    X509_set_issuer_name(certificate, name);
    X509V3_CTX context;
    X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
    // Clients match the host name against subjectAltName, so the common name alone would not be
    // enough.
    if (X509_EXTENSION* names = X509V3_EXT_conf_nid(nullptr, &context, NID_subject_alt_name, "DNS:localhost")) {
        X509_add_ext(certificate, names, -1);
        X509_EXTENSION_free(names);
    }
    X509_sign(certificate, key, EVP_sha256());
    // An empty path writes nothing and counts as written.
    const bool written = plan.certificateOut.empty() || WriteCertificate(certificate, plan.certificateOut);
    auto server = std::make_unique<httplib::SSLServer>(certificate, key);
    X509_free(certificate);
    EVP_PKEY_free(key);
    if (!written || !server->is_valid()) return nullptr;
    // Minimum and maximum are the same, so exactly one version can be agreed; "1.2" pins both
    // bounds to TLS1_2_VERSION.
    if (const auto version = TlsVersion(plan.only)) {
        SSL_CTX* context = server->ssl_context();
        if (*version < TLS1_2_VERSION) {
            // What a server of that age offers: OpenSSL's defaults refuse it.
            SSL_CTX_set_security_level(context, 0);
            SSL_CTX_set_cipher_list(context, "DEFAULT@SECLEVEL=0");
        }
        if (!SSL_CTX_set_min_proto_version(context, *version) || !SSL_CTX_set_max_proto_version(context, *version))
            return nullptr;
    }
    // The call fails when none of the named suites is usable, and the server is then refused.
    if (!plan.ciphers.empty() && !SSL_CTX_set_cipher_list(server->ssl_context(), plan.ciphers.c_str())) return nullptr;
    return server;
}
