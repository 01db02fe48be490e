#include "shared/crea_articulo.h"

#include <exception>

#include "shared/gencatid.h"

namespace sorvex {

namespace {

constexpr const char* kSavepoint = "CREA_ARTICULO";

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

int64_t CreaArticuloFilas(db::Transaction& tr, const ArticuloNuevo& a, std::string& error) {
    error.clear();
    bool savepointPuesto = false;
    try {
        tr.savepoint(kSavepoint);
        savepointPuesto = true;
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
        opcional(a, [&] { impuesto(tr, articuloId, a); });
        opcional(a, [&] { precio(tr, articuloId, a); });
        if (!a.sku.empty()) {
            db::Query q(tr,
                        "INSERT INTO CLAVES_ARTICULOS (CLAVE_ARTICULO_ID, CLAVE_ARTICULO, ARTICULO_ID, ROL_CLAVE_ART_ID) "
                        "VALUES (:CLAVE_ARTICULO_ID, :CLAVE_ARTICULO, :ARTICULO_ID, 17)");
            q.setParam("CLAVE_ARTICULO_ID", GenCatId(tr));
            q.setParam("CLAVE_ARTICULO", a.sku);
            q.setParam("ARTICULO_ID", articuloId);
            q.execute();
        }
        tr.releaseSavepoint(kSavepoint);
        return articuloId;
    } catch (const std::exception& e) {
        error = e.what();
        if (savepointPuesto) {
            try {
                tr.rollbackToSavepoint(kSavepoint);
                tr.releaseSavepoint(kSavepoint);
            } catch (const std::exception&) {
                // The caller's own rollback undoes the rows anyway.
            }
        }
        return 0;
    }
}

}  // namespace sorvex
