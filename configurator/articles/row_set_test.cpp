// The editable row set's own rule for texts: one longer than its column is refused before the
// statement, with a message that names the column and its length, and the row stays as typed.
#include "configurator/articles/row_set.h"

#include "configurator/articles/articles_test_support.h"

namespace sorvex::articles::test {
namespace {

class ConjuntoTest : public ArticulosDbTest {};

TEST_F(ConjuntoTest, UnTextoMasLargoQueSuColumnaSeRechazaNombrandoLaColumnaYSuLargo) {
    struct Caso {
        const char* tabla;
        const char* id;
        const char* columna;
        const char* rotulo;  // the grid's heading, when a grid names it
        int largo;
        std::vector<std::string> otras;  // further columns that may not be NULL (given 0)
    };
    const Caso casos[] = {
        {"ZELTAR_IMAGENES_ARTICULOS", "ZELTAR_IMAGEN_ARTICULO_ID", "IMAGEN", "URL", 200, {"ARTICULO_ID", "TIENDA_LINEA_ID"}},
        {"ZELTAR_TIENDAS_ALMACENES_DP", "TIENDA_ALMACEN_DP_ID", "VALOR_ALMACEN", "Nombre Sucursal Shopify", 50, {}},
        {"DUNAPORT_VARIANTES_ATRIBUTOS", "ATRIBUTO_ID", "NOMBRE", nullptr, 200, {}},
    };
    db::Transaction tr(*con);
    tr.start();
    int64_t id = 900000;
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.tabla);
        const std::string tabla = c.tabla, col = c.columna;
        std::vector<std::string> insertadas = {c.id, c.columna};
        insertadas.insert(insertadas.end(), c.otras.begin(), c.otras.end());
        ConjuntoFilas filas(tr, {"SELECT " + std::string(c.id) + ", " + col + " FROM " + tabla + " WHERE " + c.id +
                                     " >= 900000 ORDER BY 1",
                                 tabla, c.id, insertadas, {c.columna}});
        if (c.rotulo) filas.rotulos[c.columna] = c.rotulo;
        filas.abre();
        const auto cuantas = [&] {
            db::Query q(tr, "SELECT COUNT(*) FROM " + tabla + " WHERE " + c.id + " >= 900000");
            q.execute();
            q.next();
            return q.field(0).asInt();
        };
        // "ñ" is one character as stored, whatever its bytes here.
        const std::string cabe = std::string(static_cast<size_t>(c.largo) - 1, 'a') + "ñ";
        const std::string sobra = cabe + "b";
        filas.inserta();
        filas.pon(c.id, ++id);
        for (const auto& o : c.otras) filas.pon(o, int64_t{0});
        filas.pon(c.columna, sobra);
        try {
            filas.post();
            ADD_FAILURE() << "se escribió un texto más largo que la columna";
        } catch (const PostCancelado&) {
            ADD_FAILURE() << "un rechazo sin mensaje mostrado";
        } catch (const std::exception& e) {
            EXPECT_EQ(std::string(e.what()), "El campo \"" + std::string(c.rotulo ? c.rotulo : c.columna) +
                                                 "\" admite hasta " + std::to_string(c.largo) +
                                                 " caracteres; el texto escrito tiene " + std::to_string(c.largo + 1) +
                                                 ".");
        }
        EXPECT_TRUE(filas.editando());
        EXPECT_EQ(filas.filaActual().texto(c.columna), sobra);
        EXPECT_EQ(cuantas(), 0);
        filas.pon(c.columna, cabe);
        EXPECT_TRUE(filas.post());
        EXPECT_EQ(cuantas(), 1);
    }
    tr.rollback();
}

}  // namespace
}  // namespace sorvex::articles::test
