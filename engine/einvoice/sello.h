#pragma once
// The seal of an invoice: the RSA signature (PKCS #1 v1.5 over the SHA-256 digest) of the UTF-8 bytes
// of its original string, in standard Base64 on one line; and the explanations of the stamping
// service's error codes.
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

typedef struct x509_st X509;
typedef struct evp_pkey_st EVP_PKEY;

namespace sorvex::einvoice {

// A certificate that cannot be used: PEM that does not read, a key that is not the certificate's,
// a missing private key, a failure of the signing itself.
class ErrorSello : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The issuer's X.509 certificate with, when the caller has it, its private key. The caller supplies
// both; nothing here reads key or certificate files.
class CertificadoSello {
public:
    // The certificate from PEM text and, unless empty, its private key from PEM text (no pass
    // phrase). A key that does not belong to the certificate: ErrorSello.
    static CertificadoSello desdePem(std::string_view certificadoPem, std::string_view llavePem = {});

    bool tieneLlavePrivada() const { return llave_ != nullptr; }
    X509* x509() const { return certificado_.get(); }
    EVP_PKEY* llavePrivada() const { return llave_.get(); }

private:
    struct LiberaX509 {
        void operator()(X509* x) const;
    };
    struct LiberaLlave {
        void operator()(EVP_PKEY* k) const;
    };
    std::unique_ptr<X509, LiberaX509> certificado_;
    std::unique_ptr<EVP_PKEY, LiberaLlave> llave_;
};

// The seal of an original string (UTF-8) with the certificate's RSA key. A certificate without its
// private key, or a failed signature: ErrorSello.
std::string SellaFactura(const CertificadoSello& Cert, std::string_view CadOriginal);

// The explanation of a stamping error code (exact, case-sensitive match), or empty text for a code
// that is not in the table, an empty one or a padded one.
std::string CodigosError(std::string_view Codigo);

}  // namespace sorvex::einvoice
