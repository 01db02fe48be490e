/*
 * Exercises sealing against a test key and self-signed certificate read from testdata. Seals are
 * checked by verifying them with the certificate's public key and are pinned to one exact value.
 * Sealing is refused without a key and with unreadable or mismatched PEM. The error-code table is
 * checked for exact matches only.
 */
#include "engine/einvoice/sello.h"

#include <gtest/gtest.h>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <fstream>
#include <sstream>

#include "engine/einvoice/timbrar_cd.h"
#include "platform/text/latin1.h"

namespace sorvex::einvoice::test {
namespace {

// A throw-away key and its self-signed certificate, committed for these tests only.
std::string lee(const char* nombre) {
    // Binary mode keeps the PEM bytes unchanged, and the SORVEX_SOURCE_DIR prefix keeps the path
    // independent of the working directory.
    std::ifstream in(std::string(SORVEX_SOURCE_DIR) + "/engine/einvoice/testdata/" + nombre, std::ios::binary);
    std::ostringstream texto;
    texto << in.rdbuf();
    // A missing file yields empty text; this check names the file instead of leaving only a PEM
    // parse error.
    EXPECT_FALSE(texto.str().empty()) << nombre;
    return texto.str();
}

CertificadoSello certificadoConLlave() {
    return CertificadoSello::desdePem(lee("sello_prueba_certificado.pem"), lee("sello_prueba_llave.pem"));
}

bool verifica(const CertificadoSello& c, std::string_view datos, const std::string& selloBase64) {
    // Decoding with base64Decode also checks that the seal is valid standard Base64.
    const std::string firma = base64Decode(selloBase64);
    // X509_get0_pubkey does not add a reference, so only the digest context is freed.
    EVP_PKEY* publica = X509_get0_pubkey(c.x509());
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    // Verifies with SHA-256 and the default RSA padding, PKCS #1 v1.5, which is the same scheme
    // the signer uses.
    const bool ok =
        EVP_DigestVerifyInit(ctx, nullptr, EVP_sha256(), nullptr, publica) == 1 &&
        EVP_DigestVerify(ctx, reinterpret_cast<const unsigned char*>(firma.data()), firma.size(),
                         reinterpret_cast<const unsigned char*>(datos.data()), datos.size()) == 1;
    EVP_MD_CTX_free(ctx);
    return ok;
}

// The accented letters make the UTF-8 and Latin-1 bytes of this string differ, and the first test
// depends on that.
const std::string kCadena = "||3.3|A|15|Ferretería La Tuerca|ñandú||";

TEST(SellaFactura, SignsTheUtf8BytesOfTheOriginalString) {
    const CertificadoSello c = certificadoConLlave();
    const std::string sello = SellaFactura(c, kCadena);
    // The seal must be a single line with no CR or LF.
    EXPECT_EQ(sello.find_first_of("\r\n"), std::string::npos);
    EXPECT_TRUE(verifica(c, kCadena, sello));

    // The Latin-1 form gives a different seal, and the UTF-8 seal does not verify over it. This
    // shows that SellaFactura signs exactly the bytes it is given, with no re-encoding.
    const std::string latin1 = text::utf8ToLatin1(kCadena);
    // Guards the comparison: if the conversion changed nothing, the inequality below would prove
    // nothing.
    ASSERT_NE(latin1, kCadena);
    const std::string selloLatin1 = SellaFactura(c, latin1);
    EXPECT_NE(sello, selloLatin1);
    EXPECT_FALSE(verifica(c, latin1, sello));
}

TEST(SellaFactura, AFixedKeyAndStringGiveAFixedSeal) {
    // Made with: openssl dgst -sha256 -sign sello_prueba_llave.pem (the string's UTF-8 bytes) | base64
    EXPECT_EQ(SellaFactura(certificadoConLlave(), kCadena),
              "MgDlR4p+45gSp334SjpOWK6TjLd+0bAnIFXVExXsy325njY5ZPI+VRj8maQmXdPe9YEdRkfWIdToMK+oOUmOS9HuvuSVy8Rt7dyArKQqJ8y/"
              "VS2RvqbdyINzyIGtYkkCN9Wf5YImbC6b2QN7I+E5Y+PMegXZkZAJeC4/Z+lAG2dHqEwUaIH3Y/92LRk3C5j42Gg5wkj5Gb6Yw7Lh0Yv4jlHxW4ml8lpwr"
              "VfyzGdTrB8C+2XKG7hp9S4NRdpgFFvnxS/UQG5Ax4C3sUbogrhyUIl8KdOTRzy318gBUFecCQkTiwCvk5J/bnOkDk1iG3XbRVCHDv/SDXdGVmY09kEAZg==");
}

TEST(SellaFactura, ACertificateWithoutItsPrivateKeyRaises) {
    // Without key text the certificate still loads, but it cannot sign.
    const CertificadoSello soloCertificado = CertificadoSello::desdePem(lee("sello_prueba_certificado.pem"));
    EXPECT_FALSE(soloCertificado.tieneLlavePrivada());
    EXPECT_THROW(SellaFactura(soloCertificado, kCadena), ErrorSello);
}

TEST(SellaFactura, UnreadableOrMismatchedMaterialIsRefused) {
    EXPECT_THROW(CertificadoSello::desdePem("no es un certificado"), ErrorSello);
    EXPECT_THROW(CertificadoSello::desdePem(lee("sello_prueba_certificado.pem"), "tampoco una llave"), ErrorSello);
    // Another key than the certificate's.
    EVP_PKEY* otra = EVP_RSA_gen(2048);
    ASSERT_NE(otra, nullptr);
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PrivateKey(bio, otra, nullptr, nullptr, 0, nullptr, nullptr);
    char* datos = nullptr;
    // BIO_get_mem_data points into the BIO's own buffer, so the text is copied into pem before the
    // BIO is freed.
    const long largo = BIO_get_mem_data(bio, &datos);
    const std::string pem(datos, largo);
    BIO_free(bio);
    EVP_PKEY_free(otra);
    EXPECT_THROW(CertificadoSello::desdePem(lee("sello_prueba_certificado.pem"), pem), ErrorSello);
}

TEST(CodigosError, ExactCodesOnly) {
    EXPECT_EQ(CodigosError("303"),
              "Sello no corresponde al emisor; el RFC del Certificado no es el mismo RFC del Emisor   304: "
              "Certificado revocado o caduco.");
    EXPECT_EQ(CodigosError("904"), "Solicitud vacía.");
    // Codes absent from the table, padded codes and a letter O in place of a zero all give empty
    // text.
    for (const char* nada : {"304", " 301", "301 ", "", "3O1"}) {
        SCOPED_TRACE(nada);
        EXPECT_EQ(CodigosError(nada), "");
    }
}

}  // namespace
}  // namespace sorvex::einvoice::test
