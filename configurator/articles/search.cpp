/*
 * Runs the article look-up dialog's search and keeps its state between calls. busca turns the
 * typed text into a LIKE pattern and matches it against the keys or the names of active articles,
 * depending on por_. It stores the rows read in filas_. acepta copies the chosen row's key or name
 * into resultado_. tecla is a fixed map from a control and a key to where the focus goes next.
 */
#include "configurator/articles/search.h"

#include "configurator/articles/selection.h"

namespace sorvex::articles {

void BusquedaArticulo::busca(db::Transaction& tr) {
    filas_.clear();
    // Builds the pattern. For "torn" it is "torn%", or "%torn%" when cualquierPosicion is set; an
    // empty text stays empty.
    const std::string valor = texto.empty() ? std::string() : (cualquierPosicion ? "%" : "") + texto + "%";
    // Described as the column, the pattern of a full-length key with its "%" would not fit: the
    // parameter is a typed text's.
    if (!cabeTecleado(valor)) return;
    // campo names both the column matched and the parameter bound below.
    const char* campo = por_ == Por::Clave ? "CLAVE_ARTICULO" : "NOMBRE";
    const std::string parametro = parametroTecleado(campo);
    std::string sql;
    if (por_ == Por::Clave) {
        // Each CLAVES_ARTICULOS row is its own result, so an article with three keys is listed
        // three times.
        sql = "SELECT A.ARTICULO_ID, A.CLAVE_ARTICULO, B.NOMBRE, L.NOMBRE LINEA "
              "FROM CLAVES_ARTICULOS A "
              "INNER JOIN ARTICULOS B ON (A.ARTICULO_ID = B.ARTICULO_ID) "
              "LEFT JOIN LINEAS_ARTICULOS L ON (B.LINEA_ARTICULO_ID = L.LINEA_ARTICULO_ID)  ";
        // Without coincidirMayusculas both sides are uppercased, so "torn" matches "Tornillo";
        // with it the case must agree.
        sql += coincidirMayusculas ? "WHERE (CLAVE_ARTICULO) LIKE (" + parametro + ") AND B.ESTATUS = 'A'  "
                                   : "WHERE UPPER(CLAVE_ARTICULO) LIKE UPPER(" + parametro + ") AND B.ESTATUS = 'A'  ";
        sql += "ORDER BY A.CLAVE_ARTICULO";
    } else {
        // GET_CLAVE_ART supplies each article's key through an always-true LEFT JOIN, so an
        // article with no key is still listed.
        sql = "SELECT A.ARTICULO_ID, A.NOMBRE, B.CLAVE_ARTICULO, L.NOMBRE LINEA FROM ARTICULOS A "
              "LEFT JOIN GET_CLAVE_ART(A.ARTICULO_ID) B ON (1 = 1) "
              "LEFT JOIN LINEAS_ARTICULOS L ON (A.LINEA_ARTICULO_ID = L.LINEA_ARTICULO_ID) ";
        sql += coincidirMayusculas ? "WHERE (A.NOMBRE) LIKE (" + parametro + ") AND A.ESTATUS = 'A'  "
                                   : "WHERE UPPER(A.NOMBRE) LIKE UPPER(" + parametro + ") AND A.ESTATUS = 'A'  ";
        sql += "ORDER BY A.NOMBRE";
    }
    db::Query q(tr, sql);
    // An empty text binds null, which matches nothing: an empty search never lists the catalogue.
    if (texto.empty())
        q.setNull(campo);
    else
        q.setParam(campo, valor);
    q.execute();
    // A search that fails half-way lists nothing.
    std::vector<ArticuloEncontrado> filas;
    while (q.next())
        filas.push_back({q.field("ARTICULO_ID").asInt(), q.field("CLAVE_ARTICULO").asString(),
                         q.field("NOMBRE").asString(), q.field("LINEA").asString()});
    // filas_ is only replaced once every row has been read, so an exception part-way leaves the
    // list cleared.
    filas_ = std::move(filas);
}

void BusquedaArticulo::acepta(int fila) {
    // An index outside the list, including any index into an empty list, gives an empty result.
    if (fila < 0 || fila >= static_cast<int>(filas_.size())) {
        resultado_.clear();
        return;
    }
    // Returns the column this look-up searched: the key for Clave, the name for Nombre.
    resultado_ = por_ == Por::Clave ? filas_[fila].clave : filas_[fila].nombre;
    filas_.clear();
}

// Any pair not listed keeps the focus where it is: ("eClave", "Down") returns "eClave".
std::string BusquedaArticulo::tecla(const std::string& control, const std::string& tecla) {
    if (control == "eClave") {
        if (tecla == "Enter") return "bttnBuscar";
        if (tecla == "Escape") return "";
    } else if (control == "bttnBuscar") {
        if (tecla == "Enter" || tecla == "Down") return "dbgBusc";
    } else if (control == "dbgBusc") {
        if (tecla == "Enter") return "bttnAceptar";
        if (tecla == "Escape") return "";
        if (tecla == "DoubleClick") return "acepta";
    }
    return control;
}

}  // namespace sorvex::articles
