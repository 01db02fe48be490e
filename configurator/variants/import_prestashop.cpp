/*
 * Turns a page of PrestaShop products into variant groups of the list's store account. Each
 * product with combinations gets one header row, matched by name. When the header is new, or its
 * combination ids changed, it also gets one detail row per stock entry. ImportaVariantesPS reads
 * the store address and key once per page through leeTienda, then hands each product to
 * importaProducto. importaProducto first stores unknown option value names through
 * valoresDeOpcion, then writes the header and rows under one savepoint. ConectaImportacionPS sets
 * the list's download so that each page the store hands back is put in PaginaJSON and imported;
 * all writes use the list's transaction.
 */
#include "configurator/variants/import_prestashop.h"

#include <exception>
#include <stdexcept>

#include "configurator/variants/import_support.h"
#include "platform/text/trim.h"
#include "shared/gencatid.h"
#include "platform/text/characters.h"

namespace sorvex::variants {

using namespace importacion;

namespace {

struct Tienda {
    std::string webservice;  // the store's address without the key, no trailing slash
    std::string clave;       // the webservice key, sent only in the "Authorization: Basic" line
};

// Every trailing slash is stripped, so "tienda.example.com//" becomes "tienda.example.com" and
// appending "/api/..." gives one slash. The key comes from the account whose TIENDA code is "PS".
// With no such row, or a null ACCESS_TOKEN, the key stays empty and is passed on as it is.
Tienda leeTienda(ListaVariantes& l) {
    Tienda t{l.UrlTienda, {}};
    while (!t.webservice.empty() && t.webservice.back() == '/') t.webservice.pop_back();
    db::Query q(l.transaccion(), "SELECT ACCESS_TOKEN FROM ZELTAR_TIENDAS_LINEA WHERE TIENDA = :TIENDA");
    q.setParam("TIENDA", std::string("PS"));
    q.execute();
    // Only the first matching row is read.
    if (q.next() && !q.field(0).isNull()) t.clave = q.field(0).asString();
    return t;
}

// A store id that goes into a webservice path: only a whole number.
int64_t idDeRuta(const json& objeto, const char* clave) {
    // The value is read only when objeto is an object holding clave. entero gives nullopt for
    // anything that is not a whole number, so a string such as "7/../../x" stops here and never
    // reaches a URL path. Numeric strings such as "7" are accepted, as the test pages show. Zero
    // passes, which the product's own stock entry needs.
    const auto id = objeto.is_object() && objeto.contains(clave) ? entero(objeto[clave]) : std::nullopt;
    // The message shows the raw value as JSON, or "(sin valor)" when the key is absent.
    if (!id || *id < 0)
        throw std::runtime_error("\"" + std::string(clave) + "\" no es un identificador válido: " +
                                 (objeto.is_object() && objeto.contains(clave) ? objeto[clave].dump() : "(sin valor)"));
    return *id;
}

// Stores the option values of the product that the account does not know yet, named by the store.
void valoresDeOpcion(ListaVariantes& l, configurator::RestPrincipal& rest, const Tienda& tienda, const json& valores) {
    db::Transaction& tr = l.transaccion();
    for (const json& valor : valores) {
        const int64_t id = idDeRuta(valor, "id");
        // A value already stored for this account is skipped without any request, so it keeps the
        // name first stored even when the store renames it later. A VALOR_ID of 1 or more counts
        // as found.
        if (primerEntero(tr,
                         "SELECT FIRST 1 VALOR_ID FROM ZELTAR_ATRIBUTOS_PS_VALORES WHERE TIENDA_ID = :TIENDA_ID "
                         "AND ATRIBUTO_PS_ID = :ATRIBUTO_PS_ID ",
                         {{"TIENDA_ID", l.TiendaLineaId}, {"ATRIBUTO_PS_ID", id}}) >= 1)
            continue;
        // The answer is trimmed, so a name of spaces only counts as empty and throws below.
        const std::string nombre = text::trim(rest.ObtenerAtributosPS(
            tr, tienda.webservice + "/api/product_option_values/" + std::to_string(id) + "?output_format=JSON",
            tienda.clave, "Atributo", l.TiendaLineaId));
        // A known value is never asked for again, so one without its name is not stored.
        if (nombre.empty())
            throw std::runtime_error("la tienda no dio el nombre del valor de atributo " + std::to_string(id));
        // The id comes from GenCatId in the same transaction, so the caller's savepoint undoes
        // this row too.
        ejecuta(tr,
                "INSERT INTO ZELTAR_ATRIBUTOS_PS_VALORES (VALOR_ID, TIENDA_ID, ATRIBUTO_PS_ID, NOMBRE) "
                "VALUES (:VALOR_ID, :TIENDA_ID, :ATRIBUTO_PS_ID, :NOMBRE)",
                {{"VALOR_ID", GenCatId(tr)}, {"TIENDA_ID", l.TiendaLineaId}, {"ATRIBUTO_PS_ID", id}, {"NOMBRE", nombre}});
    }
}

// Returns without writing or reporting when there is no associations object or no combinations, so
// a product without combinations makes no group. Any std::exception from reading fields through
// writing rows is shown to the user, and the page goes on with the next product. After every
// product with combinations, imported or not, the label shows its name and UI events are
// processed.
void importaProducto(ListaVariantes& l, configurator::RestPrincipal& rest, const Tienda& tienda, const json& producto) {
    db::Transaction& tr = l.transaccion();
    ui::UiServices& ui = rest.ui();
    const json* asociaciones =
        producto.is_object() && producto.contains("associations") && producto["associations"].is_object()
            ? &producto["associations"]
            : nullptr;
    const json* combinaciones = asociaciones ? lista(*asociaciones, "combinations") : nullptr;
    if (combinaciones == nullptr || combinaciones->empty()) return;

    std::string combos, nombre, referencia;
    try {
        // Ids are joined in page order, e.g. 7 and 8 give "7,8"; the same ids in another order
        // compare as different below. This list is built first so the error message can show it.
        for (const json& c : *combinaciones) combos += (combos.empty() ? "" : ",") + texto(c, "id");
        const std::string psId = texto(producto, "id");
        nombre = texto(producto, "name");
        referencia = texto(producto, "reference");

        // Everything after this point is undone together, including option values stored for this
        // product.
        tr.savepoint("GUARDAR");
        try {
            if (const json* valores = lista(*asociaciones, "product_option_values"))
                valoresDeOpcion(l, rest, tienda, *valores);

            int64_t enc = 0;
            std::string guardadas;
            {
                // The match is by name ignoring case, within this account only; PS_ID is not part
                // of it. "Playera" and "PLAYERA" therefore share one group, the later product
                // updating it. enc stays 0 when nothing matches, which marks the product as new.
                db::Query q(tr,
                            "SELECT VARIANTE_ENC_ID, COMBINACIONES FROM ZELTAR_VARIANTES_PS_ENC "
                            "WHERE UPPER(NOMBRE) = UPPER(:NOMBRE) AND TIENDA_ID = :TIENDA_ID ");
                q.setParam("NOMBRE", nombre);
                q.setParam("TIENDA_ID", l.TiendaLineaId);
                q.execute();
                if (q.next()) {
                    enc = q.field(0).asInt();
                    // A null list reads as empty, so it differs from any combos and the rows are
                    // rebuilt.
                    guardadas = q.field(1).isNull() ? std::string() : q.field(1).asString();
                }
            }
            const bool nuevo = enc == 0;
            if (!nuevo) {
                // An existing header takes the latest reference and combination list but keeps its
                // NOMBRE and PS_ID.
                ejecuta(tr,
                        "UPDATE ZELTAR_VARIANTES_PS_ENC SET SKU_PS = :SKU_PS, COMBINACIONES = :COMBINACIONES "
                        "WHERE VARIANTE_ENC_ID = :VARIANTE_ENC_ID",
                        {{"SKU_PS", referencia}, {"COMBINACIONES", combos}, {"VARIANTE_ENC_ID", enc}});
            } else {
                enc = GenCatId(tr);
                ejecuta(tr,
                        "INSERT INTO ZELTAR_VARIANTES_PS_ENC (VARIANTE_ENC_ID, NOMBRE, TIENDA_ID, PS_ID, SKU_PS, "
                        "COMBINACIONES) VALUES (:VARIANTE_ENC_ID, :NOMBRE, :TIENDA_ID, :PS_ID, :SKU_PS, :COMBINACIONES)",
                        {{"VARIANTE_ENC_ID", enc}, {"NOMBRE", nombre}, {"TIENDA_ID", l.TiendaLineaId}, {"PS_ID", psId},
                         {"SKU_PS", referencia}, {"COMBINACIONES", combos}});
            }
            // The combination ids are the group's fingerprint: while they stay, the rows and their
            // article links stay; when they change, every row is built again.
            if (nuevo || combos != guardadas) {
                // The old rows are deleted, so their ids and any ARTICULO_ID links go with them;
                // new rows get fresh ids.
                ejecuta(tr, "DELETE FROM ZELTAR_VARIANTES_PS_DET WHERE VARIANTE_ENC_ID = :VARIANTE_ENC_ID",
                        {{"VARIANTE_ENC_ID", enc}});
                const json* existencias = lista(*asociaciones, "stock_availables");
                // A product without stock_availables gets a header and no rows.
                for (const json& e : existencias ? *existencias : json::array()) {
                    // Checked before any request, so a malformed combination id throws without
                    // reaching the webservice.
                    const int64_t combinacion = idDeRuta(e, "id_product_attribute");
                    std::string atributos;
                    // Combination 0 is the product's own stock entry: it has no option values.
                    if (combinacion != 0) {
                        atributos = text::trim(rest.ObtenerAtributosPS(
                            tr, tienda.webservice + "/api/combinations/" + std::to_string(combinacion) + "?output_format=JSON",
                            tienda.clave, "NombresAtributos", l.TiendaLineaId));
                        if (atributos.empty())
                            throw std::runtime_error("la tienda no dio los atributos de la combinación " +
                                                     std::to_string(combinacion));
                    }
                    // PS_DET_ID is the combination id as text, "0" for the product's own entry,
                    // whose ATRIBUTOS stays empty. The attribute text is cut by CortaTexto to 500.
                    ejecuta(tr,
                            "INSERT INTO ZELTAR_VARIANTES_PS_DET (VARIANTE_DET_ID, VARIANTE_ENC_ID, PS_ID, PS_DET_ID, "
                            "PS_DET_STOCK_ID, ATRIBUTOS) VALUES (:VARIANTE_DET_ID, :VARIANTE_ENC_ID, :PS_ID, :PS_DET_ID, "
                            ":PS_DET_STOCK_ID, :ATRIBUTOS)",
                            {{"VARIANTE_DET_ID", GenCatId(tr)}, {"VARIANTE_ENC_ID", enc}, {"PS_ID", psId},
                             {"PS_DET_ID", std::to_string(combinacion)}, {"PS_DET_STOCK_ID", texto(e, "id")},
                             {"ATRIBUTOS", text::CortaTexto(atributos, 500)}});
                }
            }
            // Reached only when every write succeeded, so a failing new product is never counted;
            // updated groups are not counted either.
            if (nuevo) ++l.Contador;
        } catch (...) {
            // A header is never kept without its detail rows: it would not be rebuilt while its
            // combination ids stay the same.
            tr.rollbackToSavepoint("GUARDAR");
            // Rethrown so the outer handler can report it with the product's name and
            // combinations.
            throw;
        }
    } catch (const std::exception& e) {
        // "\r" separates the lines, e.g. "Error: ...\rVariante:Chaleco\rCombos:7,9". The name is
        // empty if reading it failed.
        ui.information(std::string("Error: ") + e.what() + "\rVariante:" + nombre + "\rCombos:" + combos);
    }
    l.etiqueta = nombre;
    ui.processEvents();
}

}  // namespace

// The store is read once per page, not once per product. Products are handled in page order, so a
// later product whose name matches an earlier one updates the group the earlier one made. A false
// result from corridaPagina marks the list failed.
void ImportaVariantesPS(ListaVariantes& l, configurator::RestPrincipal& rest) {
    const bool importada = corridaPagina(l.transaccion(), rest.ui(), [&] {
        const Tienda tienda = leeTienda(l);
        const json pagina = leeRespuesta(l.PaginaJSON);
        const json* productos = lista(pagina, "products");
        // lista finds no usable list here for a page such as {"products": 7}.
        if (productos == nullptr) {
            rest.ui().information(kPaginaInvalida);
            l.falla();
            return;
        }
        for (const json& producto : *productos) importaProducto(l, rest, tienda, producto);
    });
    if (!importada) l.falla();
}

void ConectaImportacionPS(ListaVariantes& lista, configurator::RestPrincipal& rest) {
    // rest is captured by reference, so it must outlive the list's download. The second callback
    // shows the download's progress text in the label.
    lista.descarga = [&rest](ListaVariantes& l) {
        const bool descargada = rest.DescargaVariantesPS(
            l.transaccion(),
            [&](const std::string& pagina) {
                l.PaginaJSON = pagina;
                ImportaVariantesPS(l, rest);
            },
            [&](const std::string& texto) { l.etiqueta = texto; });
        if (!descargada) l.falla();
    };
}

}  // namespace sorvex::variants
