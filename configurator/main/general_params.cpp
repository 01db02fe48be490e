/*
 * Loads and saves the general settings kept in ZELTAR_CONFIG, one row per entry of kClavesConfig,
 * through a transaction group taken from Principal. Carga restarts the group, lists the non-kit
 * articles for the freight picker, and reads the VALOR column length. It then reads each key's
 * VALOR or VALOR_BLOB and decodes it by codificacion into valores. Guarda encodes each key back
 * and passes it to escribe, which updates the key's row or inserts one, all inside the group's
 * guarda. The freight list must be loaded before the keys, because the freight key is checked
 * against it.
 */
#include "configurator/main/general_params.h"

#include <algorithm>
#include <charconv>

#include "configurator/schema/column_lengths.h"
#include "shared/gencatid.h"

namespace sorvex::configurator {

// A key never loaded gives an empty string.
std::string ValoresParametros::textoDe(const std::string& clave) const {
    const auto it = texto.find(clave);
    return it == texto.end() ? std::string() : it->second;
}

// A key never loaded counts as unchecked.
bool ValoresParametros::estaMarcado(const std::string& clave) const {
    const auto it = marcado.find(clave);
    return it != marcado.end() && it->second;
}

// The group receives a callback that reruns Carga.
ParametrosGenerales::ParametrosGenerales(Principal& principal)
    : principal_(principal), grupo_(principal, [this] { Carga(); }) {}

// Empty both when no freight article is set and when its id is not in the loaded list.
std::string ParametrosGenerales::nombreFlete() const {
    if (!valores.fleteArticuloId) return {};
    for (const auto& a : articulosFlete)
        if (a.articuloId == *valores.fleteArticuloId) return a.nombre;
    return {};
}

void ParametrosGenerales::Carga() {
    grupo_.reinicia();
    db::Transaction& tr = *grupo_.tr();
    articulosFlete.clear();
    {
        // Ordered by name, with the id breaking ties between equal names.
        db::Query q(tr, "SELECT ARTICULO_ID, NOMBRE FROM ARTICULOS WHERE ES_JUEGO = 'N' ORDER BY NOMBRE, ARTICULO_ID");
        q.execute();
        while (q.next()) articulosFlete.push_back({q.field(0).asInt(), q.field(1).asString()});
    }
    // Kept for Guarda's length check on non-blob text keys.
    largoValor = schema::largoColumna(tr, "ZELTAR_CONFIG", "VALOR");
    // Reset first, so nothing from an earlier load lingers for a key.
    valores = ValoresParametros();
    for (const auto& clave : kClavesConfig) {
        const std::string nombre(clave.nombre);
        db::Query q(tr, std::string("SELECT ") + (clave.blob ? "VALOR_BLOB" : "VALOR") +
                            " FROM ZELTAR_CONFIG WHERE NOMBRE = :NOMBRE");
        q.setParam("NOMBRE", nombre);
        q.execute();
        // A key with no row reads as empty, which gives "" for text, unchecked for both flag
        // encodings, and no freight article.
        const std::string valor = q.next() ? q.field(0).asString() : std::string();
        switch (clave.codificacion) {
            case Codificacion::Texto: valores.texto[nombre] = valor; break;
            case Codificacion::SiNo: valores.marcado[nombre] = valor == "S"; break;
            // Only "" and "0" read as unchecked, so "2" or "S" both count as checked.
            case Codificacion::UnoCero: valores.marcado[nombre] = !valor.empty() && valor != "0"; break;
            case Codificacion::Flete: {
                // Only an id the picker lists (not a kit, not deleted) shows; anything else clears it.
                int64_t id = 0;
                const auto [fin, ec] = std::from_chars(valor.data(), valor.data() + valor.size(), id);
                // The whole string must parse. "12a" stops early, "" is rejected, and "-5" parses
                // but is then not listed.
                const bool esNumero = ec == std::errc() && fin == valor.data() + valor.size() && !valor.empty();
                const bool listado = std::any_of(articulosFlete.begin(), articulosFlete.end(),
                                                 [&](const ArticuloFlete& a) { return a.articuloId == id; });
                if (esNumero && listado) valores.fleteArticuloId = id;
                break;
            }
        }
    }
}

// Writes through the group's transaction, not the one guarda passes in. If several rows share the
// name, the last ELEM_ID read is the one updated.
void ParametrosGenerales::escribe(const ClaveConfig& clave, const std::string& valor) {
    db::Transaction& tr = *grupo_.tr();
    const std::string nombre(clave.nombre);
    const char* columna = clave.blob ? "VALOR_BLOB" : "VALOR";
    std::optional<int64_t> elemId;
    {
        db::Query q(tr, "SELECT ELEM_ID FROM ZELTAR_CONFIG WHERE NOMBRE = :NOMBRE");
        q.setParam("NOMBRE", nombre);
        q.execute();
        if (q.next()) elemId = q.field(0).asInt();
    }
    if (elemId) {
        // Only the key's own column changes; the other value column keeps what it held.
        db::Query q(tr, std::string("UPDATE ZELTAR_CONFIG SET ") + columna + " = :VALOR WHERE ELEM_ID = :ELEM_ID");
        q.setParam("VALOR", valor);
        q.setParam("ELEM_ID", *elemId);
        q.execute();
    } else {
        db::Query q(tr, std::string("INSERT INTO ZELTAR_CONFIG (ELEM_ID, NOMBRE, ") + columna +
                              ") VALUES (:ELEM_ID, :NOMBRE, :VALOR)");
        q.setParam("ELEM_ID", GenCatId(tr));
        q.setParam("NOMBRE", nombre);
        q.setParam("VALOR", valor);
        q.execute();
    }
}

// Every key is written on each save, empty values included. An over-length text throws
// std::runtime_error from inside the group's callback.
bool ParametrosGenerales::Guarda() {
    return grupo_.guarda([this](db::Transaction&) {
        for (const auto& clave : kClavesConfig) {
            const std::string nombre(clave.nombre);
            std::string valor;
            switch (clave.codificacion) {
                case Codificacion::Texto:
                    valor = valores.textoDe(nombre);
                    // Blob text skips the length check.
                    if (clave.blob) break;
                    // The message uses the key's label from rotulos when one exists, and otherwise
                    // the key name itself.
                    if (const auto r = rotulos.find(nombre);
                        const auto rechazo = schema::excedeLargo(r != rotulos.end() ? r->second : nombre, largoValor, valor))
                        throw std::runtime_error(*rechazo);
                    break;
                case Codificacion::SiNo: valor = valores.estaMarcado(nombre) ? "S" : "N"; break;
                case Codificacion::UnoCero: valor = valores.estaMarcado(nombre) ? "1" : "0"; break;
                case Codificacion::Flete:
                    // With no freight article the value stays "", so saving clears the stored id.
                    if (valores.fleteArticuloId) valor = std::to_string(*valores.fleteArticuloId);
                    break;
            }
            escribe(clave, valor);
        }
    });
}

}  // namespace sorvex::configurator
