/*
 * Turns one page of a shop's product list, parsed as JSON, into variant groups written through the
 * list's own transaction: per product a header, an attribute per option, a value per option value,
 * and detail rows. Importacion is built fresh for each page and holds references to the list, its
 * transaction, the UI and the caller's since_id mark, which it raises as it reads product ids.
 * pagina restarts the transaction, runs producto over the products and commits once, or rolls the
 * whole page back when a failure escapes a product. Each product with options works inside a
 * savepoint so its header and options stand or fall together; Shopify mode then matches detail
 * rows to the store's variants in detalle, while portal mode builds them with GeneraMatriz.
 * ConectaImportacionShopify installs a download callback that feeds each page and the mark into a
 * new Importacion.
 */
#include "configurator/variants/import_shopify.h"

#include <charconv>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "configurator/variants/matrix.h"
#include "platform/text/trim.h"
#include "shared/gencatid.h"
#include "shared/text_cleaning.h"

namespace sorvex::variants {
namespace {

using json = nlohmann::json;
using Parametros = std::vector<std::pair<std::string, db::Value>>;

// A part of a product that cannot be read; the text follows "Error: " in the message.
struct Ilegible : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Looks up a member of a JSON object; an absent member yields a reference to a static null, which
// texto reads as empty and entero as no number. Anything other than an object throws Ilegible, so
// a product sent as a bare string ends the page in pagina in either mode.
const json& miembro(const json& objeto, const std::string& nombre) {
    // Static so the returned reference stays valid after the call returns.
    static const json nulo;
    if (!objeto.is_object()) throw Ilegible("se esperaba un objeto con \"" + nombre + "\"");
    const auto it = objeto.find(nombre);
    return it == objeto.end() ? nulo : *it;
}

// A text of the page, trimmed: null or absent is empty, a number is its digits as sent.
std::string texto(const json& v, const std::string& nombre) {
    if (v.is_null()) return {};
    if (v.is_string()) return text::trim(v.get_ref<const std::string&>());
    // A number or boolean is rendered by dump, so a JSON integer such as 9007199254740994 keeps
    // exactly those digits rather than a rounded double, and true becomes "true"; objects and
    // arrays fall through to the throw.
    if (v.is_number() || v.is_boolean()) return v.dump();
    throw Ilegible("\"" + nombre + "\" no es un texto");
}
std::string textoDe(const json& objeto, const std::string& nombre) { return texto(miembro(objeto, nombre), nombre); }

// A whole number within 64 bits: a JSON integer, exactly as sent, or its digits as text.
std::optional<int64_t> entero(const json& v) {
    // nlohmann stores non-negative integers as unsigned, so those are checked first; a value above
    // the int64_t maximum gives nullopt instead of wrapping to a negative id.
    if (v.is_number_unsigned()) {
        const auto u = v.get<uint64_t>();
        if (u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return std::nullopt;
        return static_cast<int64_t>(u);
    }
    if (v.is_number_integer()) return v.get<int64_t>();
    // Floating-point numbers, booleans, arrays and objects give nullopt, so a position of 1.5
    // counts as not a number.
    if (!v.is_string()) return std::nullopt;
    const std::string_view s = text::trimView(v.get_ref<const std::string&>());
    int64_t n = 0;
    // from_chars must consume the whole trimmed text: " 2 " gives 2, while "grande", "2a" or an
    // all-blank string give nullopt, and digits beyond the int64_t range fail with
    // result_out_of_range.
    const auto [fin, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
    if (s.empty() || ec != std::errc() || fin != s.data() + s.size()) return std::nullopt;
    return n;
}
// Throws with the caller's message when the member is absent or not a whole number; where
// producto's savepoint catch receives it, the user sees it after "Error: ".
int64_t enteroDe(const json& objeto, const std::string& nombre, const std::string& error) {
    const auto n = entero(miembro(objeto, nombre));
    if (!n) throw Ilegible(error);
    return *n;
}


// One import of one page: constructed per page for a single pagina call, holding only references
// plus the mode flag and the values the constructor derives from it.
class Importacion {
public:
    // The portal flag picks both the table set in t_ and the id groups are filed under: PGeneralId
    // for the portal, TiendaLineaId for Shopify. ultimoId is bound by reference, so raising the
    // mark updates the caller's variable directly.
    Importacion(ListaVariantes& lista, ui::UiServices& ui, int64_t& ultimoId, bool portal)
        : lista_(lista),
          tr_(lista.transaccion()),
          ui_(ui),
          ultimoId_(ultimoId),
          portal_(portal),
          t_(portal ? tablasPortal() : tablasShopify()),
          tiendaId_(portal ? lista.PGeneralId : lista.TiendaLineaId) {}

    void pagina() {
        // Whatever is pending in the list's transaction is dropped before starting, so the single
        // commit at the end covers this page's writes alone.
        if (tr_.isActive()) tr_.rollback();
        tr_.start();
        std::string limpio = lista_.PaginaJSON;
        LimpiarCadena(limpio);
        // Parsing with exceptions off returns a discarded value for malformed or empty text; that
        // value is not an object, so the check below catches it together with replies lacking a
        // products array, such as an errors object.
        const json leida = json::parse(limpio, nullptr, false);
        if (!leida.is_object() || !leida.contains("products") || !leida["products"].is_array()) {
            // This exit comes before any product is read, so the mark stays where it was.
            ui_.information(std::string(kPaginaShopifyIlegible));
            lista_.falla();
            return;
        }
        const json& productos = leida["products"];
        // Kept so a dropped page also takes back the counts of products that succeeded before the
        // failure.
        const int contadorAntes = lista_.Contador;
        try {
            // Only failures producto lets escape reach the catch: a Shopify product without a
            // readable id, a product that is not an object, or a failing database call outside a
            // product's own catches, the commit included.
            for (const json& p : productos) producto(p);
            tr_.commit();
        } catch (const std::exception&) {
            // Rollback is attempted only on a live transaction, and a db::Error from it is
            // swallowed so the page's message still shows.
            if (tr_.isActive()) {
                try {
                    tr_.rollback();
                } catch (const db::Error&) {
                    // The connection is gone; the next start reports it.
                }
            }
            lista_.Contador = contadorAntes;
            // The page goes as a whole; the download still moves past it to the rest of the shop.
            for (const json& p : productos) {
                try {
                    subeMarca(marcaDe(p));
                } catch (const std::exception&) {
                    // A product without a mark does not move it.
                }
            }
            ui_.information(std::string(kPaginaShopifyIlegible));
            lista_.falla();
        }
        // The list's commands keep working in its transaction after the page.
        if (!tr_.isActive()) tr_.start();
    }

private:
    // Only raises the mark, so product order on the page does not matter: ids 20, 21, 23, 22 leave
    // 23.
    void subeMarca(int64_t id) {
        if (id > ultimoId_) ultimoId_ = id;
    }
    // Shopify marks by the product's id; the portal by the first variant's product_id, throwing
    // when there are no variants or that member is missing or not a whole number.
    int64_t marcaDe(const json& p) const {
        if (!portal_) return enteroDe(p, "id", "un producto no trae su id");
        const json& variantes = miembro(p, "variants");
        if (!variantes.is_array() || variantes.empty()) throw Ilegible("el producto no trae variantes");
        return enteroDe(variantes.front(), "product_id", "la variante no trae el id de su producto");
    }

    // Failures while reading the first variant turn the product into one without options; failures
    // in the header or options roll back to the savepoint with a message; anything else escapes to
    // pagina and ends the page.
    void producto(const json& p) {
        int64_t id = 0;
        if (!portal_) {
            id = marcaDe(p);  // a product without id drops the page
            // Raised before the options are looked at, so a product without options still moves
            // the mark past itself.
            subeMarca(id);
        }
        // A variants member that is absent or not an array leaves conOpciones false, and the
        // product is skipped without a message.
        const json& variantes = miembro(p, "variants");
        bool conOpciones = false;
        std::string nombre, proveedor;
        if (variantes.is_array()) {
            try {
                // Thrown and caught at once so an empty array takes the same path as an unreadable
                // title.
                if (variantes.empty()) throw Ilegible("el producto no trae variantes");
                // Only the first variant's title decides; a product whose first variant is titled
                // "Default Title" makes no group.
                const std::string titulo = textoDe(variantes.front(), "title");
                // In portal mode the mark is raised here, before the title test, so a Default
                // Title product with product_id 60 still moves it to 60; a missing product_id is
                // caught below and the product is read as having no options, without a message.
                if (portal_) subeMarca(marcaDe(p));
                if (titulo != "Default Title") {
                    conOpciones = true;
                    if (portal_) {
                        // The portal names the group after the first variant's title, e.g. "Rojo /
                        // M" for values Rojo and M; an empty title stays an empty name.
                        nombre = titulo;
                    } else {
                        nombre = textoDe(p, "title");
                        proveedor = textoDe(p, "vendor");
                    }
                }
            } catch (const std::exception& e) {
                // Read as a product without options.
                if (!portal_) ui_.information(std::string("Error: ") + e.what());
                // Needed because conOpciones is set before the Shopify title and vendor reads,
                // which can still throw.
                conOpciones = false;
            }
        }
        // Shopify skips a product whose trimmed title is empty; the portal keeps an empty name.
        if (!conOpciones || (!portal_ && nombre.empty())) return;
        const json& opciones = miembro(p, "options");
        // Without an options array no header is written.
        if (!opciones.is_array()) return;

        // A header or option that fails takes the whole product back: no header stays without its
        // options, and nothing of the product is counted.
        tr_.savepoint("GUARDAR");
        int64_t enc = 0;
        bool nuevo = false;
        try {
            // Headers are matched by name ignoring letter case within the store or portal list, so
            // "GORRA" lands in the group made for "Gorra"; a 0 result is taken as no row, here and
            // in the lookups below.
            enc = db::primerEntero(tr_,
                       "SELECT FIRST 1 VARIANTE_ENC_ID FROM " + t_.encabezado +
                           " WHERE UPPER(NOMBRE) = UPPER(:NOMBRE) AND TIENDA_ID = :TIENDA_ID",
                       {{"NOMBRE", nombre}, {"TIENDA_ID", tiendaId_}});
            // An existing Shopify header gets the vendor and this product's id refreshed; an
            // existing portal header is left as it is.
            if (enc != 0) {
                if (!portal_)
                    ejecuta(tr_,
                            "UPDATE ZELTAR_VARIANTES_ENC SET PARAMETRO1 = :PARAMETRO1, "
                            "VARIANTE_SHOPIFY_ID = :VARIANTE_SHOPIFY_ID WHERE VARIANTE_ENC_ID = :VARIANTE_ENC_ID",
                            {{"PARAMETRO1", proveedor}, {"VARIANTE_SHOPIFY_ID", std::to_string(id)}, {"VARIANTE_ENC_ID", enc}});
            } else {
                enc = GenCatId(tr_);
                // Decides both how opcion treats the options and whether the product is counted.
                nuevo = true;
                if (portal_)
                    ejecuta(tr_,
                            "INSERT INTO DUNAPORT_VARIANTES_ENC (VARIANTE_ENC_ID, NOMBRE, TIENDA_ID) "
                            "VALUES (:VARIANTE_ENC_ID, :NOMBRE, :TIENDA_ID)",
                            {{"VARIANTE_ENC_ID", enc}, {"NOMBRE", nombre}, {"TIENDA_ID", tiendaId_}});
                else
                    ejecuta(tr_,
                            "INSERT INTO ZELTAR_VARIANTES_ENC (VARIANTE_ENC_ID, NOMBRE, TIENDA_ID, PARAMETRO1, "
                            "VARIANTE_SHOPIFY_ID) VALUES (:VARIANTE_ENC_ID, :NOMBRE, :TIENDA_ID, :PARAMETRO1, "
                            ":VARIANTE_SHOPIFY_ID)",
                            {{"VARIANTE_ENC_ID", enc}, {"NOMBRE", nombre}, {"TIENDA_ID", tiendaId_},
                             {"PARAMETRO1", proveedor}, {"VARIANTE_SHOPIFY_ID", std::to_string(id)}});
            }
            // A failing option throws out of the loop into the catch below, which also undoes the
            // header insert or update.
            for (const json& o : opciones) opcion(o, enc, nuevo);
        } catch (const std::exception& e) {
            // The message carries the exception text, e.g. a position that is not a number or a
            // database error from an overlong name.
            ui_.information(std::string("Error: ") + e.what());
            // An existing header thereby keeps its old vendor and product id, a new one disappears
            // with its attributes and values, and the count is not raised.
            tr_.rollbackToSavepoint("GUARDAR");
            return;
        }
        // Counted only after every option succeeded, and only for a header created here.
        if (nuevo) ++lista_.Contador;

        // Both branches run outside the savepoint's catch, so a failure in building detail rows
        // does not undo the header or its options.
        if (portal_) {
            try {
                GeneraMatriz(tr_, t_, enc);
            } catch (const std::exception&) {
                // The group stays; opening it in the editor builds its rows again.
            }
        } else {
            detalle(enc, variantes);
        }
    }

    // An existing group gets only its option positions refreshed (Shopify); a new one its attributes
    // and values.
    void opcion(const json& o, int64_t enc, bool nuevo) {
        // Shopify needs a whole-number position and the portal reads none; a position like
        // "grande" throws and takes the whole product back.
        const std::string nombre = textoDe(o, "name");
        int64_t posicion = 0;
        if (!portal_) posicion = enteroDe(o, "position", "la posición de la opción \"" + nombre + "\" no es un número");
        // For an existing group only the Shopify attribute whose name matches ignoring case gets
        // its position; options the group lacks add nothing, and the portal writes nothing.
        if (!nuevo) {
            if (!portal_)
                ejecuta(tr_,
                        "UPDATE ZELTAR_VARIANTES_ATRIBUTOS SET POSICION = :POSICION "
                        "WHERE UPPER(NOMBRE) = UPPER(:NOMBRE) AND VARIANTE_ENC_ID = :VARIANTE_ENC_ID",
                        {{"POSICION", posicion}, {"NOMBRE", nombre}, {"VARIANTE_ENC_ID", enc}});
            return;
        }
        // The lookup lets a new group reuse an attribute created by an earlier option of the same
        // name in this product.
        int64_t atributo = db::primerEntero(tr_,
                                "SELECT FIRST 1 ATRIBUTO_ID FROM " + t_.atributos +
                                    " WHERE UPPER(NOMBRE) = UPPER(:NOMBRE) AND VARIANTE_ENC_ID = :VARIANTE_ENC_ID",
                                {{"NOMBRE", nombre}, {"VARIANTE_ENC_ID", enc}});
        if (atributo == 0) {
            atributo = GenCatId(tr_);
            if (portal_)
                ejecuta(tr_,
                        "INSERT INTO DUNAPORT_VARIANTES_ATRIBUTOS (ATRIBUTO_ID, VARIANTE_ENC_ID, NOMBRE) "
                        "VALUES (:ATRIBUTO_ID, :VARIANTE_ENC_ID, :NOMBRE)",
                        {{"ATRIBUTO_ID", atributo}, {"VARIANTE_ENC_ID", enc}, {"NOMBRE", nombre}});
            else
                ejecuta(tr_,
                        "INSERT INTO ZELTAR_VARIANTES_ATRIBUTOS (ATRIBUTO_ID, VARIANTE_ENC_ID, NOMBRE, POSICION) "
                        "VALUES (:ATRIBUTO_ID, :VARIANTE_ENC_ID, :NOMBRE, :POSICION)",
                        {{"ATRIBUTO_ID", atributo}, {"VARIANTE_ENC_ID", enc}, {"NOMBRE", nombre}, {"POSICION", posicion}});
        }
        const json& valores = miembro(o, "values");
        if (!valores.is_array()) return;
        for (const json& v : valores) {
            // Values go through texto, so numeric values are stored as their digits; a blank value
            // such as " " trims to empty and is skipped.
            const std::string valor = texto(v, "values");
            if (valor.empty()) continue;
            // A value already present under the attribute, ignoring letter case, is not added
            // again.
            if (db::primerEntero(tr_,
                     "SELECT FIRST 1 VALOR_ID FROM " + t_.valores +
                         " WHERE UPPER(NOMBRE) = UPPER(:NOMBRE) AND ATRIBUTO_ID = :ATRIBUTO_ID",
                     {{"NOMBRE", valor}, {"ATRIBUTO_ID", atributo}}) != 0)
                continue;
            ejecuta(tr_, "INSERT INTO " + t_.valores + " (VALOR_ID, ATRIBUTO_ID, NOMBRE) VALUES (:VALOR_ID, :ATRIBUTO_ID, :NOMBRE)",
                    {{"VALOR_ID", GenCatId(tr_)}, {"ATRIBUTO_ID", atributo}, {"NOMBRE", valor}});
        }
    }

    // One detail row per store variant, found again by its values so its article link stays; the
    // rows of variants the store dropped go. A variant that cannot be read ends this step: what it
    // wrote stays and nothing is deleted.
    void detalle(int64_t enc, const json& variantes) {
        try {
            // Every row of the group starts as not validated; each variant matched below turns its
            // row back to 'S', and the final delete removes the rest.
            ejecuta(tr_, "UPDATE ZELTAR_VARIANTES_DET SET VALIDADO = 'N' WHERE VARIANTE_ENC_ID = :E", {{"E", enc}});
            for (const json& v : variantes) {
                // Value ids for positions 1 to 3, 0 where the variant has none; a variant with
                // only option1 "M" gives {id of M, 0, 0}.
                int64_t valor[3] = {0, 0, 0};
                for (int k = 1; k <= 3; ++k) {
                    // A null option reads as empty and leaves 0 at that position.
                    const std::string nombre = textoDe(v, "option" + std::to_string(k));
                    if (nombre.empty()) continue;
                    // The value of that position, its name exactly as the store writes it.
                    valor[k - 1] = db::primerEntero(tr_,
                                        "SELECT FIRST 1 C.VALOR_ID FROM ZELTAR_VARIANTES_ENC A "
                                        "INNER JOIN ZELTAR_VARIANTES_ATRIBUTOS B ON (A.VARIANTE_ENC_ID = B.VARIANTE_ENC_ID) "
                                        "INNER JOIN ZELTAR_ATRIBUTOS_VALORES C ON (B.ATRIBUTO_ID = C.ATRIBUTO_ID) "
                                        "WHERE A.VARIANTE_ENC_ID = :E AND B.POSICION = :K AND C.NOMBRE = :NOMBRE",
                                        {{"E", enc}, {"K", static_cast<int64_t>(k)}, {"NOMBRE", nombre}});
                }
                const std::string idVariante = textoDe(v, "id");
                // COALESCE makes NULL value columns compare as 0; a variant whose value names
                // matched nothing is keyed 0/0/0, as with a value the store added to a group that
                // was only refreshed.
                const Parametros clave{{"E", enc}, {"V1", valor[0]}, {"V2", valor[1]}, {"V3", valor[2]}};
                // An existing row is updated rather than replaced, so its article link columns are
                // untouched; two variants with one key land on the same row, the later store id
                // overwriting the earlier.
                const int64_t det = db::primerEntero(tr_,
                                         "SELECT FIRST 1 VARIANTE_DET_ID FROM ZELTAR_VARIANTES_DET "
                                         "WHERE VARIANTE_ENC_ID = :E AND COALESCE(VALOR_ID_1, 0) = :V1 "
                                         "AND COALESCE(VALOR_ID_2, 0) = :V2 AND COALESCE(VALOR_ID_3, 0) = :V3",
                                         clave);
                if (det != 0) {
                    ejecuta(tr_,
                            "UPDATE ZELTAR_VARIANTES_DET SET VALIDADO = 'S', ATRIBUTO_SHOPIFY_ID = :ATRIBUTO_SHOPIFY_ID "
                            "WHERE VARIANTE_DET_ID = :D",
                            {{"ATRIBUTO_SHOPIFY_ID", idVariante}, {"D", det}});
                } else {
                    // A new row reuses the key parameters and adds a fresh row id and the store's
                    // variant id.
                    Parametros fila = clave;
                    fila.emplace_back("D", GenCatId(tr_));
                    fila.emplace_back("ATRIBUTO_SHOPIFY_ID", idVariante);
                    ejecuta(tr_,
                            "INSERT INTO ZELTAR_VARIANTES_DET (VARIANTE_DET_ID, VARIANTE_ENC_ID, VALOR_ID_1, VALOR_ID_2, "
                            "VALOR_ID_3, VALIDADO, ATRIBUTO_SHOPIFY_ID) VALUES (:D, :E, :V1, :V2, :V3, 'S', "
                            ":ATRIBUTO_SHOPIFY_ID)",
                            fila);
                }
            }
            // Rows whose variant the store no longer sends are removed together with their article
            // links.
            ejecuta(tr_, "DELETE FROM ZELTAR_VARIANTES_DET WHERE VARIANTE_ENC_ID = :E AND VALIDADO <> 'S'", {{"E", enc}});
        } catch (const std::exception&) {
            // Silent: the group stays as far as it was brought up to date.
        }
    }

    ListaVariantes& lista_;
    // The list's own transaction, shared with the list's commands; pagina leaves it active.
    db::Transaction& tr_;
    ui::UiServices& ui_;
    // The caller's since_id mark, written through by subeMarca.
    int64_t& ultimoId_;
    const bool portal_;
    // Table names for the mode, used where statements are built by concatenation; statements
    // naming ZELTAR_ or DUNAPORT_ tables directly do not go through it.
    const TablasVariante& t_;
    const int64_t tiendaId_;
};

}  // namespace

void ImportaVariantesShopify(ListaVariantes& lista, ui::UiServices& ui, int64_t& ultimoId) {
    Importacion(lista, ui, ultimoId, false).pagina();
}

void ImportaVariantesB2B(ListaVariantes& lista, ui::UiServices& ui, int64_t& ultimoId) {
    Importacion(lista, ui, ultimoId, true).pagina();
}

void ConectaImportacionShopify(ListaVariantes& lista, configurator::RestPrincipal& rest) {
    const TipoLista tipo = lista.descriptor().tipo;
    // Lists of any other type keep their download as it was.
    if (tipo != TipoLista::Shopify && tipo != TipoLista::Portal) return;
    const bool portal = tipo == TipoLista::Portal;
    // rest is captured by reference and the portal flag by value; the list arrives as l when the
    // run starts.
    lista.descarga = [&rest, portal](ListaVariantes& l) {
        // Shopify downloads for the list's account with code "S", the portal for its PGeneralId
        // with "B2B"; the callback receives each page's text and the since_id mark by reference,
        // and the page's Importacion raises that mark.
        const bool descargada = rest.DescargaProductosShopify(
            l.transaccion(), portal ? l.PGeneralId : l.TiendaLineaId, portal ? "B2B" : "S",
            [&](const std::string& pagina, int64_t& sinceId) {
                // Passed through PaginaJSON because pagina reads the page from the list.
                l.PaginaJSON = pagina;
                Importacion(l, rest.ui(), sinceId, portal).pagina();
            });
        // A failed download is reported through falla; pages already committed by pagina stay.
        if (!descargada) l.falla();
    };
}

}  // namespace sorvex::variants
