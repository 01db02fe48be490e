/*
 * Imports WooCommerce products into variant groups of the list's account. ImportaVariantesWC
 * parses the page held in PaginaJSON inside corridaPagina and hands each product to
 * importaProducto. That function finds or creates a header by name, SKU and account, fills a new
 * header's attributes and values through buscaOInserta, and then calls GeneraMatriz to build the
 * detail rows. ConectaImportacionWC sets the list's descarga callback, so the REST download feeds
 * each page to ImportaVariantesWC and turns transport and other failures into a message and falla.
 */
#include "configurator/variants/import_woocommerce.h"

#include <exception>

#include "configurator/variants/import_support.h"
#include "configurator/variants/matrix.h"
#include "shared/gencatid.h"

namespace sorvex::variants {

using namespace importacion;

namespace {

// The id of the row named `nombre` (case ignored) under `padre`, inserted with a new id when missing.
int64_t buscaOInserta(db::Transaction& tr, const std::string& tabla, const std::string& id, const std::string& columnaPadre,
                      int64_t padre, const std::string& nombre) {
    // Table and column names are pasted into the statement, and only the values are bound. A
    // result of 0 is taken to mean no row.
    int64_t existente = primerEntero(tr, "SELECT " + id + " FROM " + tabla + " WHERE UPPER(NOMBRE) = UPPER(:NOMBRE) AND " +
                                             columnaPadre + " = :PADRE",
                                     {{"NOMBRE", nombre}, {"PADRE", padre}});
    if (existente != 0) return existente;
    existente = GenCatId(tr);
    ejecuta(tr, "INSERT INTO " + tabla + " (" + id + ", " + columnaPadre + ", NOMBRE) VALUES (:ID, :PADRE, :NOMBRE)",
            {{"ID", existente}, {"PADRE", padre}, {"NOMBRE", nombre}});
    return existente;
}

void importaProducto(ListaVariantes& l, ui::UiServices& ui, const json& producto) {
    db::Transaction& tr = l.transaccion();
    const TablasVariante& t = tablasWooCommerce();
    std::string nombre, sku;
    try {
        const json* variaciones = lista(producto, "variations");
        // lista does not throw, but texto throws when name or sku is a list or object; the catch
        // below reports it and skips only this product.
        if (variaciones == nullptr || variaciones->empty()) return;  // a simple product
        nombre = texto(producto, "name");
        sku = texto(producto, "sku");
    } catch (const std::exception& e) {
        ui.information(std::string("Error: ") + e.what());
        return;
    }
    // A name that is blank after trimming, such as "  ", leaves the product out.
    if (nombre.empty()) return;
    const json* atributos = lista(producto, "attributes");
    // A product without an attributes list is skipped. An empty list passes and gives a header
    // with no attributes.
    if (atributos == nullptr || atributos->size() > 3) return;  // a group holds three attributes at most

    // The savepoint lets one product be undone without losing the products of the same page that
    // were written before it.
    tr.savepoint("GUARDAR");
    // Name and SKU are matched case-insensitively within the account, so "PLAYERA"/"pl-1" finds
    // "Playera"/"PL-1". A database error here is not caught and rolls the whole page back through
    // corridaPagina.
    int64_t enc = primerEntero(tr,
                               "SELECT VARIANTE_ENC_ID FROM " + t.encabezado +
                                   " WHERE UPPER(NOMBRE) = UPPER(:NOMBRE) AND TIENDA_ID = :TIENDA_ID "
                                   "AND UPPER(SKU) = UPPER(:SKU)",
                               {{"NOMBRE", nombre}, {"TIENDA_ID", l.TiendaLineaId}, {"SKU", sku}});
    if (enc == 0) {
        // A new group takes the product's attributes and options; an existing one keeps its own.
        try {
            enc = GenCatId(tr);
            ejecuta(tr, "INSERT INTO " + t.encabezado +
                            " (VARIANTE_ENC_ID, NOMBRE, TIENDA_ID, SKU) VALUES (:VARIANTE_ENC_ID, :NOMBRE, :TIENDA_ID, :SKU)",
                    {{"VARIANTE_ENC_ID", enc}, {"NOMBRE", nombre}, {"TIENDA_ID", l.TiendaLineaId}, {"SKU", sku}});
            for (const json& atributo : *atributos) {
                // Attribute names are looked up under this header, so two attributes of the same
                // name, ignoring case, share one row.
                const int64_t a = buscaOInserta(tr, t.atributos, "ATRIBUTO_ID", "VARIANTE_ENC_ID", enc, texto(atributo, "name"));
                const json* opciones = lista(atributo, "options");
                if (opciones == nullptr) continue;
                for (const json& opcion : *opciones) {
                    const std::string valor = texto(opcion);
                    // Options are trimmed and blank ones are dropped: " M " is stored as "M", and
                    // "" adds nothing.
                    if (!valor.empty()) buscaOInserta(tr, t.valores, "VALOR_ID", "ATRIBUTO_ID", a, valor);
                }
            }
        } catch (const std::exception& e) {
            // Nothing of the product stays: a header without its attributes would hide it from the
            // next import.
            ui.information(std::string("Error: ") + e.what());
            tr.rollbackToSavepoint("GUARDAR");
            return;
        }
        // Only newly created headers are counted; a product matched to an existing group adds
        // nothing.
        ++l.Contador;
    }
    try {
        // The matrix is also rebuilt for an existing header, so its detail rows follow the
        // attributes and values it already stores.
        GeneraMatriz(tr, t, enc);
    } catch (const db::Error&) {
        // The rows stay as the matrix left them; the next import or the editor rebuilds them.
    }
}

}  // namespace

void ImportaVariantesWC(ListaVariantes& l, ui::UiServices& ui) {
    // The work returns normally on an unusable page, so corridaPagina reports success there and
    // the falla call inside handles that case.
    const bool importada = corridaPagina(l.transaccion(), ui, [&] {
        const json pagina = leeRespuesta(l.PaginaJSON);
        if (!pagina.is_array()) {
            ui.information(kPaginaInvalida);
            l.falla();
            return;
        }
        for (const json& producto : pagina) importaProducto(l, ui, producto);
    });
    // Only an exception that escaped the work reaches this point.
    if (!importada) l.falla();
}

void ConectaImportacionWC(ListaVariantes& lista, configurator::RestPrincipal& rest) {
    // rest is captured by reference, so it must outlive any run of the list's descarga.
    lista.descarga = [&rest](ListaVariantes& l) {
        try {
            const bool descargada = rest.DescargaVariantesWC(
                l.transaccion(), l.TiendaLineaId,
                [&](const std::string& pagina) {
                    // Each page overwrites PaginaJSON and is imported and committed by its own
                    // corridaPagina, so earlier pages survive a later failure.
                    l.PaginaJSON = pagina;
                    ImportaVariantesWC(l, rest.ui());
                },
                [&](const std::string& texto) { l.etiqueta = texto; });
            // A download that reports failure without throwing still marks the run as failed.
            if (!descargada) l.falla();
        } catch (const net::TransportError& e) {
            // The pages already imported stay committed; a new run picks up the rest.
            rest.ui().information(std::string(kSinConexionWooCommerce) + "\r" + e.what());
            l.falla();
        } catch (const std::exception& e) {
            rest.ui().information(std::string(configurator::textos::kErrorGeneral) + e.what());
            l.falla();
        }
    };
}

}  // namespace sorvex::variants
