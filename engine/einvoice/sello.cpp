/*
 * Loads a PEM certificate and an optional private key into owning OpenSSL handles, signs an
 * original string with that key, and maps the stamping service's error codes to text. desdePem
 * must succeed with a key before SellaFactura can sign. Each OpenSSL failure here becomes an
 * ErrorSello that carries the library's most recent queued error. The queue is emptied so that
 * later messages do not pick up stale entries.
 */
#include "engine/einvoice/sello.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <utility>
#include <vector>

#include "shared/text_cleaning.h"

namespace sorvex::einvoice {
namespace {

// The last OpenSSL error of this thread as text, and the queue emptied.
std::string errorOpenSsl() {
    unsigned long codigo = 0, ultimo = 0;
    while ((codigo = ERR_get_error()) != 0) ultimo = codigo;
    if (ultimo == 0) return "error desconocido";
    char texto[256];
    // ERR_error_string_n truncates to the 256-byte buffer and always terminates the text.
    ERR_error_string_n(ultimo, texto, sizeof texto);
    return texto;
}

struct LiberaBio {
    void operator()(BIO* b) const { BIO_free(b); }
};
using Bio = std::unique_ptr<BIO, LiberaBio>;

Bio bioDe(std::string_view texto) {
    // The memory BIO reads the caller's text in place, so the text must outlive the BIO.
    Bio bio(BIO_new_mem_buf(texto.data(), static_cast<int>(texto.size())));
    if (!bio) throw ErrorSello("No se pudo leer el certificado: " + errorOpenSsl());
    return bio;
}

struct LiberaContexto {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

}  // namespace

void CertificadoSello::LiberaX509::operator()(X509* x) const { X509_free(x); }
void CertificadoSello::LiberaLlave::operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }

CertificadoSello CertificadoSello::desdePem(std::string_view certificadoPem, std::string_view llavePem) {
    CertificadoSello c;
    Bio bio = bioDe(certificadoPem);
    // Only the first certificate in the text is read.
    c.certificado_.reset(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
    if (!c.certificado_) throw ErrorSello("El certificado no es un certificado X.509 en PEM: " + errorOpenSsl());
    // An empty key text leaves llave_ null; tieneLlavePrivada reports that case and SellaFactura
    // refuses it.
    if (!llavePem.empty()) {
        Bio bioLlave = bioDe(llavePem);
        // No pass phrase: an empty callback refuses to ask for one.
        c.llave_.reset(PEM_read_bio_PrivateKey(bioLlave.get(), nullptr,
                                               [](char*, int, int, void*) { return 0; }, nullptr));
        // An encrypted key also fails here, because the callback supplies no pass phrase.
        if (!c.llave_) throw ErrorSello("La llave privada no se pudo leer: " + errorOpenSsl());
        if (X509_check_private_key(c.certificado_.get(), c.llave_.get()) != 1) {
            // The check may queue errors; draining them leaves the queue empty for the next
            // operation, while the fixed text explains the mismatch.
            errorOpenSsl();
            throw ErrorSello("La llave privada no corresponde al certificado.");
        }
    }
    // Returned by move: the two unique_ptr members carry ownership to the caller.
    return c;
}

std::string SellaFactura(const CertificadoSello& Cert, std::string_view CadOriginal) {
    EVP_PKEY* llave = Cert.llavePrivada();
    if (!llave) throw ErrorSello("El certificado no tiene su llave privada; no se puede sellar.");
    // The padding set below is specific to RSA, so other key types are refused up front with a
    // clear message.
    if (EVP_PKEY_get_base_id(llave) != EVP_PKEY_RSA) throw ErrorSello("La llave del certificado no es RSA.");
    std::unique_ptr<EVP_MD_CTX, LiberaContexto> contexto(EVP_MD_CTX_new());
    // EVP_DigestSignInit fills opciones, and contexto owns it, so it is not freed separately.
    EVP_PKEY_CTX* opciones = nullptr;
    // Short-circuiting ensures the padding call runs only after the init succeeded and filled
    // opciones.
    if (!contexto || EVP_DigestSignInit(contexto.get(), &opciones, EVP_sha256(), nullptr, llave) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(opciones, RSA_PKCS1_PADDING) <= 0)
        throw ErrorSello("No se pudo preparar la firma: " + errorOpenSsl());
    const auto* datos = reinterpret_cast<const unsigned char*>(CadOriginal.data());
    size_t largo = 0;
    // The first call, with a null buffer, only asks for the maximum signature size.
    if (EVP_DigestSign(contexto.get(), nullptr, &largo, datos, CadOriginal.size()) != 1)
        throw ErrorSello("No se pudo firmar: " + errorOpenSsl());
    std::vector<unsigned char> firma(largo);
    // The second call writes the signature and sets largo to the number of bytes actually written.
    if (EVP_DigestSign(contexto.get(), firma.data(), &largo, datos, CadOriginal.size()) != 1)
        throw ErrorSello("No se pudo firmar: " + errorOpenSsl());
    // Only the first largo bytes are encoded, in case the written signature is shorter than the
    // size first reported.
    return base64Encode(std::string_view(reinterpret_cast<const char*>(firma.data()), largo));
}

std::string CodigosError(std::string_view Codigo) {
    // Codes are compared as whole strings in a linear scan, so the order of entries does not
    // matter and text such as " 301" matches nothing.
    static constexpr std::pair<std::string_view, std::string_view> kCodigos[] = {
        {"123", "CSD no está en la Lista de Contribuyentes con Obligación (SCO)."},
        {"140", "El valor del atributo Version no es 3.2."},
        {"301", "XML mal formado o no cumple con la validación del XSD del SAT ( algún campo invalido )."},
        {"302", "Sello mal formado o Invalido; al verificar el sello contra el HASH generado por la Cadena Original "
                "no coinciden puede ser problema de Cadena Original mal formada, mal generado el HASH de la cadena "
                "original o mal generado el sello del HASH."},
        {"303", "Sello no corresponde al emisor; el RFC del Certificado no es el mismo RFC del Emisor   304: "
                "Certificado revocado o caduco."},
        {"305", "Fecha emisión del CFDI no está dentro de vigencia CSD emisor."},
        {"306", "Certificado no es tipo CSD (puede ser FIEL)."},
        {"307", "CFDI contiene timbre previo."},
        {"308", "Certificado no expedido por SAT."},
        {"401", "Fecha y hora de generación fuera de rango (72 horas)."},
        {"402", "RFC emisor no se encuentra en régimen contribuyentes."},
        {"403", "Fecha emisión no es posterior a 2011-01-01."},
        {"404", "Hora Posterior."},
        {"505", "Error interno en el servicio. (normalmente es que servicio de base de datos no está disponible)."},
        {"501", "Error interno SCD."},
        {"700", "Error en autorización del usuario (No Aplica para Superusuario)."},
        {"701", "Usuario No autorizado (No Aplica para Superusuario)."},
        {"702", "Combinación de usuario/contraseña invalida (No Aplica para Superusuario)."},
        {"703", "Saldo insuficiente para Timbrar (No Aplica para Superusuario)."},
        {"704", "Usuario distinto del RFC emisor (No aplica para usuarios de tipo agencia o Superusuario)."},
        {"801", "Versión del comprobante en la fecha de emisión es invalida."},
        {"802", "Versión 3.0 del CFDI es obsoleta."},
        {"803", "RFC no tiene validez de obligaciones para emitir CFDIs."},
        {"901", "XML es muy grande."},
        {"902", "Solicitud contiene caracteres ilegales."},
        {"903", "Solicitud no contiene los parámetros requeridos."},
        {"904", "Solicitud vacía."},
        {"905", "Método de HTTPS no permitido."},
        {"906", "Content-Type no permitido."},
        {"907", "Encoding no permitido."},
        {"908", "Content-Length no coincide con el tamaño de la solicitud recibida."},
        {"909", "Núm. Certificado no es numérico."},
        {"910", "No hay base de datos."},
        {"921", "Contiene Complemento bancario."},
        {"923", "Complemento Acreditamiento de IEPS no vigente."},
    };
    for (const auto& [codigo, texto] : kCodigos)
        if (codigo == Codigo) return std::string(texto);
    // An unknown code gives empty text rather than an error, so callers must read empty as not
    // found.
    return {};
}

}  // namespace sorvex::einvoice
