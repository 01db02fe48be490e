#pragma once
// The general parameters of the General tab, without widgets: the twenty keys of ZELTAR_CONFIG the
// configurator writes, each with its column and encoding, loaded into plain control values and saved
// back in the configuration transaction (trConfig).
//
// Every save writes every key, whichever tab asked for it: a key's row is updated by its ELEM_ID, a
// missing key inserted with a new GEN_CATALOGO_ID value, under the savepoint "Guardar"; a failure
// rolls back to it, shows "Error al guardar datos." and commits nothing.
//
// The freight-article picker holds the picked ARTICULO_ID, not a name: the list shows only articles
// that are not kits, and a name shared with a kit or another article must not decide which id is
// stored. The stored value is the id as text, empty when none is picked.
//
// PASS_EMISOR is stored as typed (the engine reads it to log in); it is never shown but as '*',
// and nothing here logs it.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "configurator/main/principal.h"

namespace sorvex::configurator {

namespace textos {
inline constexpr std::string_view kGuardadoCorrecto = "La información se guardo correctamente.";
}  // namespace textos

// How a key's value becomes a control and back.
enum class Codificacion {
    Texto,    // text as is
    SiNo,     // check box: 'S' / 'N', checked when 'S'
    UnoCero,  // check box: '1' / '0', checked when neither empty nor '0'
    Flete,    // the freight-article picker: ARTICULO_ID as text
};

struct ClaveConfig {
    std::string_view nombre;  // NOMBRE
    bool blob;                // VALOR_BLOB, else VALOR
    Codificacion codificacion;
};

// The keys, in the order of saving.
inline constexpr ClaveConfig kClavesConfig[] = {
    {"FLETE_ARTICULO_ID", false, Codificacion::Flete},
    {"ENVIAR_NOTIFICACION", false, Codificacion::SiNo},
    {"SERVIDOR_SMTP", false, Codificacion::Texto},
    {"MAIL_EMISOR", false, Codificacion::Texto},
    {"PUERTO", false, Codificacion::Texto},
    {"USERNAME", false, Codificacion::Texto},
    {"PASS_EMISOR", false, Codificacion::Texto},
    {"SSL", false, Codificacion::UnoCero},
    {"TLS", false, Codificacion::UnoCero},
    {"MAILS_RECEPTOR", false, Codificacion::Texto},
    {"INICIO_ATM", false, Codificacion::SiNo},
    {"ENVIA_SOLO_MODIF", false, Codificacion::SiNo},
    {"NOTIFICA_DOCTOS", false, Codificacion::SiNo},
    {"ASUNTO_DOCTOS", true, Codificacion::Texto},
    {"MENSAJE_DOCTOS", true, Codificacion::Texto},
    {"CC_DOCTOS", true, Codificacion::Texto},
    {"URL_LOGO", true, Codificacion::Texto},
    {"NOTIFICA_DOCTOS_ML", false, Codificacion::SiNo},
    {"ASUNTO_DOCTOS_ML", true, Codificacion::Texto},
    {"MENSAJE_DOCTOS_ML", true, Codificacion::Texto},
};

// An article the freight picker lists.
struct ArticuloFlete {
    int64_t articuloId = 0;
    std::string nombre;
};

// The controls' values, by key: text keys in `texto`, check boxes in `marcado`, the picker apart.
struct ValoresParametros {
    std::map<std::string, std::string> texto;
    std::map<std::string, bool> marcado;
    std::optional<int64_t> fleteArticuloId;

    std::string textoDe(const std::string& clave) const;
    bool estaMarcado(const std::string& clave) const;
};

class ParametrosGenerales {
public:
    // Registers its loader on the start-up model (after the schedules) and its closing.
    explicit ParametrosGenerales(Principal& principal);

    ValoresParametros valores;
    std::vector<ArticuloFlete> articulosFlete;  // the picker's list: no kits, by name
    // Characters ZELTAR_CONFIG.VALOR holds (read at the load): the limit of the keys not kept in
    // VALOR_BLOB. A longer text is refused at the save, naming the key by its caption in `rotulos`
    // (set by the window; the key's own name when none), and nothing is written.
    int largoValor = 0;
    std::map<std::string, std::string> rotulos;

    // CargaParametrosGenerales: restarts trConfig, reopens the picker list, reads every key.
    void Carga();
    // GuardaParametrosGenerales: true when every key was written and committed.
    bool Guarda();
    void Cierra() { grupo_.Cierra(); }

    // The picker's text (the name of the picked article, empty when none).
    std::string nombreFlete() const;
    db::Transaction* tr() { return grupo_.tr(); }

private:
    void escribe(const ClaveConfig& clave, const std::string& valor);

    Principal& principal_;
    TransaccionGrupo grupo_;
};

}  // namespace sorvex::configurator
