/*
 * Creates an article with its tax, price and optional key rows inside the caller's transaction.
 * CreaArticuloFilas can first reject a name already in ARTICULOS, then writes the rows in a fixed
 * order under one savepoint, released on success and rolled back on failure so no partial article
 * stays. Tax and price rows may be passed over when they fail; any other failure returns 0 with
 * the error text, or sends it with a step prefix through avisaFallo.
 */
#include "shared/crea_articulo.h"

#include <exception>

#include "shared/gencatid.h"

namespace sorvex {

namespace {

constexpr const char* kSavepoint = "CREA_ARTICULO";

// Links the new article to the chosen tax under an id of its own from GenCatId; TIPO_SELECCION is
// always 'T'.
void impuesto(db::Transaction& tr, int64_t articuloId, const ArticuloNuevo& a) {
    db::Query q(tr,
                "INSERT INTO IMPUESTOS_ARTICULOS (IMPUESTO_ART_ID, ARTICULO_ID, IMPUESTO_ID, TIPO_SELECCION) "
                "VALUES (:IMPUESTO_ART_ID, :ARTICULO_ID, :IMPUESTO_ID, 'T')");
    q.setParam("IMPUESTO_ART_ID", GenCatId(tr));
    q.setParam("ARTICULO_ID", articuloId);
    q.setParam("IMPUESTO_ID", a.impuestoId);
    q.execute();
}

// The listing's price less the article's tax (the tax row must be in place), stored in the list.
void precio(db::Transaction& tr, int64_t articuloId, const ArticuloNuevo& a) {
    // The price goes in rounded half-even to 6 decimal places; the net price is read back from the
    // procedure's PRECIO output.
    db::Query sinImpuesto(tr, "EXECUTE PROCEDURE PRECIO_CON_IMPTO(:ARTICULO_ID, :PRECIO, 'N', :OPERACION, 'N', 0)");
    sinImpuesto.setParam("ARTICULO_ID", articuloId);
    sinImpuesto.setParam("PRECIO", a.precio.roundHalfEven(6));
    sinImpuesto.setParam("OPERACION", std::string("Q"));
    sinImpuesto.execute();
    const db::Decimal neto = sinImpuesto.field("PRECIO").asDecimal();
    db::Query q(tr,
                "INSERT INTO PRECIOS_ARTICULOS (PRECIO_ARTICULO_ID, ARTICULO_ID, PRECIO_EMPRESA_ID, PRECIO, "
                "MONEDA_ID, MARGEN, FECHA_HORA_ULT_MODIF) VALUES (:PRECIO_ARTICULO_ID, :ARTICULO_ID, "
                ":PRECIO_EMPRESA_ID, :PRECIO, 1, 0, :FECHA)");
    q.setParam("PRECIO_ARTICULO_ID", GenCatId(tr));
    q.setParam("ARTICULO_ID", articuloId);
    q.setParam("PRECIO_EMPRESA_ID", a.precioEmpresaId);
    q.setParam("PRECIO", neto);
    q.setParam("FECHA", a.fecha);
    q.execute();
}

// A tax or price row: its failure ends the creation unless the caller passes it over. A failed
// statement leaves the transaction usable (it is undone on its own).
template <class Fila>
void opcional(const ArticuloNuevo& a, Fila fila) {
    // Without the flag the exception goes straight to CreaArticuloFilas, which rolls the whole
    // article back.
    if (!a.ignoraFallosImpuestoPrecio) {
        fila();
        return;
    }
    try {
        fila();
    } catch (const std::exception&) {
        // Passed over: the article stays without this row.
    }
}

}  // namespace

std::string NombreRegistrado(db::Transaction& tr, const std::string& nombre) {
    db::Query q(tr, "SELECT FIRST 1 ARTICULO_ID FROM ARTICULOS WHERE NOMBRE = :NOMBRE");
    q.setParam("NOMBRE", nombre);
    q.execute();
    // Returns the message when any article has exactly this name and empty otherwise; callers test
    // for emptiness.
    return q.next() ? "El nombre del producto ya se encuentra registrado en Ordaxis." : "";
}

int64_t ImpuestoPredeterminado(db::Transaction& tr) {
    return db::primerEntero(tr, "SELECT FIRST 1 IMPUESTO_ID FROM IMPUESTOS WHERE ES_PREDET = 'S'");
}

int64_t CreaArticuloFilas(db::Transaction& tr, const ArticuloNuevo& a, std::string& error) {
    error.clear();
    // Set only once the savepoint exists, so a failure in the name check, before it, never rolls
    // back to a savepoint that was never set.
    bool savepointPuesto = false;
    // The row being written, for the caller's box: 1 article, 2 tax, 3 price, 4 key, 0 anything else.
    int paso = 0;
    try {
        // A duplicate name returns 0 with the message in error, before the savepoint, so nothing
        // is written.
        if (a.nombreUnico) {
            error = NombreRegistrado(tr, a.nombre);
            if (!error.empty()) return 0;
        }
        tr.savepoint(kSavepoint);
        savepointPuesto = true;
        paso = 1;
        const int64_t articuloId = GenCatId(tr);
        {
            db::Query q(tr,
                        "INSERT INTO ARTICULOS (ARTICULO_ID, NOMBRE, ESTATUS, NOTAS_VENTAS) "
                        "VALUES (:ARTICULO_ID, :NOMBRE, 'A', :NOTAS_VENTAS)");
            q.setParam("ARTICULO_ID", articuloId);
            q.setParam("NOMBRE", a.nombre);
            q.setParam("NOTAS_VENTAS", a.notasVentas);
            q.execute();
        }
        paso = 2;
        opcional(a, [&] { impuesto(tr, articuloId, a); });
        paso = 3;
        opcional(a, [&] { precio(tr, articuloId, a); });
        if (!a.sku.empty()) {
            paso = 4;
            db::Query q(tr,
                        "INSERT INTO CLAVES_ARTICULOS (CLAVE_ARTICULO_ID, CLAVE_ARTICULO, ARTICULO_ID, ROL_CLAVE_ART_ID) "
                        "VALUES (:CLAVE_ARTICULO_ID, :CLAVE_ARTICULO, :ARTICULO_ID, :ROL_CLAVE_ART_ID)");
            q.setParam("CLAVE_ARTICULO_ID", GenCatId(tr));
            q.setParam("CLAVE_ARTICULO", a.sku);
            q.setParam("ARTICULO_ID", articuloId);
            q.setParam("ROL_CLAVE_ART_ID", a.rolClaveArtId);
            q.execute();
        }
        // Reset so a failure while releasing the savepoint is reported under the general prefix.
        paso = 0;
        tr.releaseSavepoint(kSavepoint);
        return articuloId;
    } catch (const std::exception& e) {
        error = e.what();
        if (savepointPuesto) {
            // Rolling back and then releasing removes the article's rows and leaves the caller's
            // transaction as it was before the call.
            try {
                tr.rollbackToSavepoint(kSavepoint);
                tr.releaseSavepoint(kSavepoint);
            } catch (const std::exception&) {
                // The caller's own rollback undoes the rows anyway.
            }
        }
        if (a.avisaFallo) {
            // Indexed by paso: a failure while writing the price (paso 3) gets "Error3: ", and
            // paso 0 gets "ErrorG: ".
            static const char* const kCajas[] = {"ErrorG: ", "Error1: ", "Error2: ", "Error3: ", "Error4: "};
            a.avisaFallo(kCajas[paso] + error);
            // Cleared once reported, so the caller gets 0 with an empty error.
            error.clear();
        }
        return 0;
    }
}

}  // namespace sorvex
