// The portal's procedures and order triggers, on a company database with both ladders run.
#include <gtest/gtest.h>

#include "configurator/schema/portal_test_db.h"

namespace sorvex::schema {
namespace {

using portaltest::CompanyDb;
using portaltest::templateDatabase;

// Each test gets its own company database with both ladders run, at kVersionMain and
// kVersionPortal; the helpers below insert ERP rows through plain SQL on that database's
// connection.
class PortalProcs : public ::testing::Test {
protected:
    CompanyDb db{templateDatabase(kVersionMain, kVersionPortal)};

    void exec(const std::string& sql) { db.exec(sql); }

    // The rows of a query, one line each, columns joined by '|', NULL as '-'; what the query
    // changed (a procedure that writes) is committed.
    std::vector<std::string> rows(const std::string& sql) {
        // Each call uses a transaction of its own and commits only after every row has been
        // fetched, so a selectable procedure that writes, like DUNAPORT_GET_PEDIDO, leaves its
        // documents for the later queries.
        db::Transaction tr(*db.connection);
        tr.start();
        db::Query q(tr, sql);
        q.execute();
        std::vector<std::string> out;
        while (q.next()) {
            std::string line;
            for (int i = 0; i < q.fieldCount(); ++i) {
                // The separator goes before every column but the first; numbers come back as text
                // with their scale, for example "20.00" or "1.00000".
                line += (i ? "|" : "") + (q.field(i).isNull() ? std::string("-") : q.field(i).asString());
            }
            out.push_back(line);
        }
        tr.commit();
        return out;
    }

    // Runs a statement in its own transaction and returns the server's error text ("" when it ran).
    std::string errorOf(const std::string& sql) {
        // Every row is fetched, so an exception a selectable procedure raises while producing rows
        // is caught as well; on an error nothing is committed and the server's text is returned
        // for the caller to search.
        db::Transaction tr(*db.connection);
        tr.start();
        try {
            db::Query q(tr, sql);
            q.execute();
            while (q.next()) {
            }
            tr.commit();
            return "";
        } catch (const db::Error& e) {
            return e.what();
        }
    }

    // The customer's name is "Cliente <id>"; its currency and salesperson are what the order
    // trigger and DUNAPORT_GET_PEDIDO copy into documents.
    void customer(int id, int currency, int salesperson) {
        exec("INSERT INTO CLIENTES (CLIENTE_ID, NOMBRE, MONEDA_ID, VENDEDOR_ID) VALUES (" + std::to_string(id) +
             ", 'Cliente " + std::to_string(id) + "', " + std::to_string(currency) + ", " +
             std::to_string(salesperson) + ")");
    }
    void article(int id, const std::string& key, int line = 0, char status = 'A') {
        exec("INSERT INTO ARTICULOS (ARTICULO_ID, NOMBRE, LINEA_ARTICULO_ID, ESTATUS) VALUES (" +
             std::to_string(id) + ", 'Articulo " + key + "', " + (line ? std::to_string(line) : "NULL") + ", '" +
             status + "')");
        exec("INSERT INTO CLAVES_ARTICULOS (CLAVE_ARTICULO_ID, CLAVE_ARTICULO, ARTICULO_ID, ROL_CLAVE_ART_ID) VALUES (" +
             std::to_string(id) + ", '" + key + "', " + std::to_string(id) + ", 1)");
    }
    // The price id is articleId*10 + the last digit of the list, for example 701 on list 42 gives
    // 7012 and 702 on list 43 gives 7023, so one article can have prices on lists ending in
    // different digits.
    void price(int articleId, int list, const std::string& amount) {
        exec("INSERT INTO PRECIOS_ARTICULOS (PRECIO_ARTICULO_ID, ARTICULO_ID, PRECIO_EMPRESA_ID, PRECIO) VALUES (" +
             std::to_string(articleId * 10 + list % 10) + ", " + std::to_string(articleId) + ", " +
             std::to_string(list) + ", " + amount + ")");
    }
};

// --- order header and line triggers ------------------------------------------------------------

TEST_F(PortalProcs, EveryOrderInsertedWithKeyMinusOneGetsItsOwnKeyWithOrWithoutCurrency) {
    // The customer's currency is 2, while three of the orders name currency 1; the order without
    // MONEDA_ID must take 2 from its customer.
    customer(501, 2, 7);
    exec("INSERT INTO DUNAPORT_DOCTOS (DOCTO_VE_ID, TIPO_DOCTO, CLIENTE_ID, MONEDA_ID) VALUES (-1, 'P', 501, 1)");
    exec("INSERT INTO DUNAPORT_DOCTOS (DOCTO_VE_ID, TIPO_DOCTO, CLIENTE_ID, MONEDA_ID) VALUES (-1, 'P', 501, 1)");
    exec("INSERT INTO DUNAPORT_DOCTOS (DOCTO_VE_ID, TIPO_DOCTO, CLIENTE_ID) VALUES (-1, 'P', 501)");
    exec("INSERT INTO DUNAPORT_DOCTOS (DOCTO_VE_ID, TIPO_DOCTO, CLIENTE_ID, MONEDA_ID) VALUES (77, 'P', 501, 1)");

    // "4|3": the three orders inserted with key -1 get distinct keys above 1000, and the fourth
    // keeps 77 as given.
    EXPECT_EQ(rows("SELECT COUNT(DISTINCT DOCTO_VE_ID), SUM(IIF(DOCTO_VE_ID > 1000, 1, 0)) FROM DUNAPORT_DOCTOS"),
              std::vector<std::string>{"4|3"});
    // Order 77 is left out, so the groups are the two -1 orders with currency 1 and the one that
    // took currency 2 from customer 501.
    EXPECT_EQ(rows("SELECT MONEDA_ID, COUNT(*) FROM DUNAPORT_DOCTOS WHERE DOCTO_VE_ID <> 77 GROUP BY MONEDA_ID"),
              (std::vector<std::string>{"1|2", "2|1"}));
}

// A portal credit note 'D' is checked against point-of-sale documents of kind 'C' and an invoice
// 'F' against kind 'F'; the trigger refuses a reused folio with EX_LLAVE_DUPLICADA.
TEST_F(PortalProcs, InvoiceOrCreditNoteCannotReuseAPointOfSaleFolioOfItsKind) {
    customer(501, 1, 7);
    exec("INSERT INTO DOCTOS_PV (DOCTO_PV_ID, TIPO_DOCTO, FOLIO) VALUES (601, 'C', 'D00000009')");
    exec("INSERT INTO DOCTOS_PV (DOCTO_PV_ID, TIPO_DOCTO, FOLIO) VALUES (602, 'F', 'F00000009')");

    EXPECT_NE(errorOf("INSERT INTO DUNAPORT_DOCTOS (DOCTO_VE_ID, TIPO_DOCTO, FOLIO, CLIENTE_ID) "
                      "VALUES (-1, 'D', 'D00000009', 501)").find("EX_LLAVE_DUPLICADA"),
              std::string::npos);
    EXPECT_NE(errorOf("INSERT INTO DUNAPORT_DOCTOS (DOCTO_VE_ID, TIPO_DOCTO, FOLIO, CLIENTE_ID) "
                      "VALUES (-1, 'F', 'F00000009', 501)").find("EX_LLAVE_DUPLICADA"),
              std::string::npos);
    // Another kind of document, or a folio of the other kind, is accepted.
    EXPECT_EQ(errorOf("INSERT INTO DUNAPORT_DOCTOS (DOCTO_VE_ID, TIPO_DOCTO, FOLIO, CLIENTE_ID) "
                      "VALUES (-1, 'D', 'F00000009', 501)"), "");
    // An order 'P' is not checked at all, even with a folio a point-of-sale credit note already
    // uses.
    EXPECT_EQ(errorOf("INSERT INTO DUNAPORT_DOCTOS (DOCTO_VE_ID, TIPO_DOCTO, FOLIO, CLIENTE_ID) "
                      "VALUES (-1, 'P', 'D00000009', 501)"), "");
}

// POSICION -1 becomes one past the last position of the same order, so order 902 starts at 1 in
// between and 901's third line still gets 3; ordering by DOCTO_VE_DET_ID gives insertion order
// because the generated keys increase.
TEST_F(PortalProcs, LinePositionMinusOneFollowsTheLastLineOfItsOrder) {
    for (int order : {901, 901, 902, 901}) {
        exec("INSERT INTO DUNAPORT_DOCTOS_DET (DOCTO_VE_DET_ID, DOCTO_VE_ID, POSICION) VALUES (-1, " +
             std::to_string(order) + ", -1)");
    }
    EXPECT_EQ(rows("SELECT DOCTO_VE_ID, POSICION FROM DUNAPORT_DOCTOS_DET ORDER BY DOCTO_VE_DET_ID"),
              (std::vector<std::string>{"901|1", "901|2", "902|1", "901|3"}));
}

// --- DUNAPORT_GET_PEDIDO -----------------------------------------------------------------------

struct FolioCase {
    // folio is series + counter padded with zeros to nine characters, for example "AB" and 5 give
    // "AB0000005".
    const char* series;
    int next;
    const char* folio;
};

class PortalOrderFolio : public PortalProcs, public ::testing::WithParamInterface<FolioCase> {};

// The procedure turns portal order 950 into a DOCTOS_VE row whose folio comes from the counter of
// series c.series for kind 'P', takes prices from list 42, and returns the folio used (FOLIO) and
// the counter's next value (FOLIO2).
TEST_P(PortalOrderFolio, OrderBecomesASalesDocumentWithTheSeriesFolio) {
    const FolioCase c = GetParam();
    customer(501, 1, 7);
    article(701, "K-A");
    price(701, 42, "10");
    exec(std::string("INSERT INTO FOLIOS_VENTAS (FOLIO_VENTAS_ID, SERIE, TIPO_DOCTO, CONSECUTIVO) VALUES (801, '") +
         c.series + "', 'P', " + std::to_string(c.next) + ")");
    exec("INSERT INTO DUNAPORT_DOCTOS (DOCTO_VE_ID, TIPO_DOCTO, CLIENTE_ID, FECHA, ORDEN_COMPRA) "
         "VALUES (950, 'P', 501, '2026-12-01', 'OC-1')");
    exec("INSERT INTO DUNAPORT_DOCTOS_DET (DOCTO_VE_DET_ID, DOCTO_VE_ID, CLAVE_ARTICULO, ARTICULO_ID, UNIDADES, "
         "PRECIO_TOTAL_NETO, POSICION) VALUES (-1, 950, 'K-A', 701, 2, 20, -1)");

    // For next = 123 the expected row is "124|123".
    EXPECT_EQ(rows(std::string("SELECT FOLIO2, FOLIO FROM DUNAPORT_GET_PEDIDO(950, 'X', '") + c.series + "', 42)"),
              std::vector<std::string>{std::to_string(c.next + 1) + "|" + std::to_string(c.next)});
    // Salesperson 7 comes from customer 501, and IMPORTE_NETO 20.00 matches the single line of 2
    // units at 10.
    EXPECT_EQ(rows("SELECT FOLIO, TIPO_DOCTO, CLIENTE_ID, VENDEDOR_ID, APLICADO, ORDEN_COMPRA, IMPORTE_NETO "
                   "FROM DOCTOS_VE"),
              std::vector<std::string>{std::string(c.folio) + "|P|501|7|S|-|20.00"});
    // The counter is written back as next + 1, so the following order gets the following folio.
    EXPECT_EQ(rows("SELECT CONSECUTIVO FROM FOLIOS_VENTAS WHERE FOLIO_VENTAS_ID = 801"),
              std::vector<std::string>{std::to_string(c.next + 1)});
}

// 99999999 has eight digits and just fills the nine characters after a one-letter series; a
// three-letter series leaves room for six digits.
INSTANTIATE_TEST_SUITE_P(Series, PortalOrderFolio,
                         ::testing::Values(FolioCase{"A", 123, "A00000123"}, FolioCase{"ABC", 123, "ABC000123"},
                                           FolioCase{"AB", 5, "AB0000005"}, FolioCase{"A", 99999999, "A99999999"}));

// Each line takes the price of its own article on list 42 (702's price on list 43 is ignored); 701
// has two policies of customer 501, with 5 and 8, and its line gets 8, while K-B, with no policy,
// gets a NULL discount.
TEST_F(PortalProcs, EveryOrderLineTakesItsOwnPriceAndDiscount) {
    customer(501, 1, 7);
    article(701, "K-A");
    article(702, "K-B");
    price(701, 42, "10");
    price(702, 42, "20");
    price(702, 43, "99");
    exec("INSERT INTO POLITICAS_PRECIOS_CLIENTES (POLITICA_PRECIO_CLI_ID, NOMBRE, CLIENTE_ID, ARTICULO_ID, DESCUENTO) "
         "VALUES (811, 'Cliente A', 501, 701, 5)");
    exec("INSERT INTO POLITICAS_PRECIOS_CLIENTES (POLITICA_PRECIO_CLI_ID, NOMBRE, CLIENTE_ID, ARTICULO_ID, DESCUENTO) "
         "VALUES (812, 'Cliente A mejor', 501, 701, 8)");
    exec("INSERT INTO FOLIOS_VENTAS (FOLIO_VENTAS_ID, SERIE, TIPO_DOCTO, CONSECUTIVO) VALUES (801, 'A', 'P', 1)");
    exec("INSERT INTO DUNAPORT_DOCTOS (DOCTO_VE_ID, TIPO_DOCTO, CLIENTE_ID) VALUES (950, 'P', 501)");
    exec("INSERT INTO DUNAPORT_DOCTOS_DET (DOCTO_VE_DET_ID, DOCTO_VE_ID, CLAVE_ARTICULO, ARTICULO_ID, UNIDADES, "
         "POSICION) VALUES (-1, 950, 'K-A', 701, 1, -1)");
    exec("INSERT INTO DUNAPORT_DOCTOS_DET (DOCTO_VE_DET_ID, DOCTO_VE_ID, CLAVE_ARTICULO, ARTICULO_ID, UNIDADES, "
         "POSICION) VALUES (-1, 950, 'K-B', 702, 3, -1)");

    // The procedure must run without error before its lines are read.
    ASSERT_EQ(errorOf("SELECT * FROM DUNAPORT_GET_PEDIDO(950, 'X', 'A', 42)"), "");
    EXPECT_EQ(rows("SELECT CLAVE_ARTICULO, UNIDADES, PRECIO_UNITARIO, PCTJE_DSCTO FROM DOCTOS_VE_DET "
                   "ORDER BY CLAVE_ARTICULO"),
              (std::vector<std::string>{"K-A|1.00000|10.000000|8.000000", "K-B|3.00000|20.000000|-"}));
}

TEST_F(PortalProcs, OrderLineWithoutAPriceIsRefusedInsteadOfTakingThePreviousLinesPrice) {
    customer(501, 1, 7);
    article(701, "K-A");
    article(702, "K-B");
    price(701, 42, "10");
    exec("INSERT INTO FOLIOS_VENTAS (FOLIO_VENTAS_ID, SERIE, TIPO_DOCTO, CONSECUTIVO) VALUES (801, 'A', 'P', 1)");
    exec("INSERT INTO DUNAPORT_DOCTOS (DOCTO_VE_ID, TIPO_DOCTO, CLIENTE_ID) VALUES (950, 'P', 501)");
    exec("INSERT INTO DUNAPORT_DOCTOS_DET (DOCTO_VE_DET_ID, DOCTO_VE_ID, CLAVE_ARTICULO, ARTICULO_ID, UNIDADES, "
         "POSICION) VALUES (-1, 950, 'K-A', 701, 1, -1)");
    exec("INSERT INTO DUNAPORT_DOCTOS_DET (DOCTO_VE_DET_ID, DOCTO_VE_ID, CLAVE_ARTICULO, ARTICULO_ID, UNIDADES, "
         "POSICION) VALUES (-1, 950, 'K-B', 702, 1, -1)");

    // K-A has a price on list 42 but K-B has none, so the procedure raises naming K-B and the
    // list.
    EXPECT_NE(errorOf("SELECT * FROM DUNAPORT_GET_PEDIDO(950, 'X', 'A', 42)")
                  .find("Falta el precio de la clave K-B en la lista de precios 42"),
              std::string::npos);
    // No document lines remain, neither for K-B nor for K-A before it.
    EXPECT_EQ(rows("SELECT COUNT(*) FROM DOCTOS_VE_DET"), std::vector<std::string>{"0"});
}

// Each call fails for its own reason: a nine-digit counter cannot follow the series 'Z', an empty
// series is refused, and order 951 does not exist.
TEST_F(PortalProcs, OrderThatCannotGetAFolioIsRefusedWithTheReason) {
    customer(501, 1, 7);
    exec("INSERT INTO FOLIOS_VENTAS (FOLIO_VENTAS_ID, SERIE, TIPO_DOCTO, CONSECUTIVO) VALUES (801, 'Z', 'P', 100000000)");
    exec("INSERT INTO DUNAPORT_DOCTOS (DOCTO_VE_ID, TIPO_DOCTO, CLIENTE_ID) VALUES (950, 'P', 501)");

    EXPECT_NE(errorOf("SELECT * FROM DUNAPORT_GET_PEDIDO(950, 'X', 'Z', 42)")
                  .find("El folio 100000000 no cabe en la serie Z"),
              std::string::npos);
    EXPECT_NE(errorOf("SELECT * FROM DUNAPORT_GET_PEDIDO(950, 'X', '', 42)")
                  .find("La serie debe tener de 1 a 3 caracteres"),
              std::string::npos);
    EXPECT_NE(errorOf("SELECT * FROM DUNAPORT_GET_PEDIDO(951, 'X', 'Z', 42)").find("No existe el pedido del portal 951"),
              std::string::npos);
    // None of the refused calls leaves a sales document.
    EXPECT_EQ(rows("SELECT COUNT(*) FROM DOCTOS_VE"), std::vector<std::string>{"0"});
}

// --- DUNAPORT_VARIANTES_MATRIZ ------------------------------------------------------------------

struct MatrixCase {
    // The number of values of attributes 1, 2, 3 and so on of variant group 500.
    std::vector<int> valuesPerAttribute;
    int combinations;
    const char* firstRow;  // VALOR_ID1..6 of the first combination; value ids are attribute*10 + n
};

class PortalMatrix : public PortalProcs, public ::testing::WithParamInterface<MatrixCase> {};

// Attribute ids are 1..n and value ids attribute*10 + n, so attribute 3's first value is 31; each
// result row is one combination, with NULL for the attributes not in it.
TEST_P(PortalMatrix, CombinesTheChainOfAttributesWithValues) {
    const MatrixCase c = GetParam();
    for (size_t a = 0; a < c.valuesPerAttribute.size(); ++a) {
        const int attribute = static_cast<int>(a) + 1;
        exec("INSERT INTO DUNAPORT_VARIANTES_ATRIBUTOS (ATRIBUTO_ID, VARIANTE_ENC_ID, NOMBRE) VALUES (" +
             std::to_string(attribute) + ", 500, 'A" + std::to_string(attribute) + "')");
        for (int v = 1; v <= c.valuesPerAttribute[a]; ++v) {
            exec("INSERT INTO DUNAPORT_ATRIBUTOS_VALORES (VALOR_ID, ATRIBUTO_ID, NOMBRE) VALUES (" +
                 std::to_string(attribute * 10 + v) + ", " + std::to_string(attribute) + ", 'v')");
        }
    }
    const auto combos = rows("SELECT * FROM DUNAPORT_VARIANTES_MATRIZ(500)");
    EXPECT_EQ(static_cast<int>(combos.size()), c.combinations);
    // A case with no combinations has no first row to compare.
    if (!combos.empty()) {
        EXPECT_EQ(combos.front(), c.firstRow);
    }
}

// The counts are products of the participating attributes' value counts, for example 2×3×2 = 12;
// seven attributes of two values give 2^6 = 64, as only six VALOR_ID columns exist.
INSTANTIATE_TEST_SUITE_P(
    Groups, PortalMatrix,
    ::testing::Values(MatrixCase{{2, 2, 2, 2}, 16, "11|21|31|41|-|-"},
                      MatrixCase{{2, 3, 2}, 12, "11|21|31|-|-|-"},
                      MatrixCase{{2, 2, 2, 2, 2, 2, 2}, 64, "11|21|31|41|51|61"},  // only the first six
                      MatrixCase{{2, 0, 3, 2}, 2, "11|-|-|-|-|-"},                 // the chain ends at 2
                      MatrixCase{{0, 2, 3, 2}, 6, "-|21|31|-|-|-"},                // 2 and 3 only
                      MatrixCase{{0, 0, 3}, 3, "-|-|31|-|-|-"},
                      MatrixCase{{0, 0, 0, 2}, 0, ""}));

// --- list procedures ----------------------------------------------------------------------------

TEST_F(PortalProcs, ListsOfferOnlyActiveArticlesFromTheirThreeSourcesLessTheExcluded) {
    exec("INSERT INTO GRUPOS_LINEAS (GRUPO_LINEA_ID, NOMBRE) VALUES (301, 'Grupo')");
    exec("INSERT INTO LINEAS_ARTICULOS (LINEA_ARTICULO_ID, NOMBRE, GRUPO_LINEA_ID) VALUES (311, 'En grupo', 301)");
    exec("INSERT INTO LINEAS_ARTICULOS (LINEA_ARTICULO_ID, NOMBRE) VALUES (312, 'Suelta')");
    article(701, "G-ACTIVO", 311);
    article(702, "G-BAJA", 311, 'B');
    article(703, "G-EXCLUIDO", 311);
    article(704, "L-ACTIVO", 312);
    article(705, "SOLO");
    article(706, "SOLO-BAJA", 0, 'B');
    struct Owner {
        const char* prefix;
        const char* column;
        const char* procedure;
    };
    // The same data goes once into the customer tables and once into the general-profile (PG)
    // tables, and each procedure must give the same answer for owner 5.
    for (const Owner o : {Owner{"DUNAPORT_", "CLIENTE_ID", "DUNAPORT_LISTA_ARTICULOS"},
                          Owner{"DUNAPORT_PG_", "DUNAPORT_PGENERAL_ID", "DUNAPORT_PG_LISTA_ARTICULOS"}}) {
        SCOPED_TRACE(o.procedure);
        const std::string p = o.prefix, c = o.column;
        exec("INSERT INTO " + p + "GRUPOS_LINEAS (" + p + "GRUPO_LINEA_ID, GRUPO_LINEA_ID, " + c + ") VALUES (1, 301, 5)");
        exec("INSERT INTO " + p + "LINEAS_ARTICULOS (" + p + "LINEA_ARTICULO_ID, LINEA_ARTICULO_ID, " + c +
             ") VALUES (1, 312, 5)");
        exec("INSERT INTO " + p + "ARTICULOS (" + p + "ARTICULO_ID, ARTICULO_ID, " + c + ") VALUES (1, 705, 5)");
        exec("INSERT INTO " + p + "ARTICULOS (" + p + "ARTICULO_ID, ARTICULO_ID, " + c + ") VALUES (2, 706, 5)");
        // This row belongs to owner 6, so 701 must still appear only once for owner 5, through its
        // group.
        exec("INSERT INTO " + p + "ARTICULOS (" + p + "ARTICULO_ID, ARTICULO_ID, " + c + ") VALUES (3, 701, 6)");
        exec("INSERT INTO " + p + "ARTICULOS_EXCLUIDOS (" + p + "ARTICULO_EXC_ID, ARTICULO_ID, " + c +
             ") VALUES (1, 703, 5)");

        // Compared in order: active articles of group, line and single rows, less the excluded
        // 703, each with owner 5.
        EXPECT_EQ(rows(std::string("SELECT ARTICULO_ID, CLAVE_ARTICULO, ") + o.column + " FROM " + o.procedure + "(5)"),
                  (std::vector<std::string>{"701|G-ACTIVO|5", "704|L-ACTIVO|5", "705|SOLO|5"}));
    }
}

// --- documents and orders of a period ------------------------------------------------------------

TEST_F(PortalProcs, CustomerDocumentsByFolioIgnoreTheDates) {
    // With a folio, the dates are ignored: invoice 601 of 2020 and point-of-sale 603 with the same
    // folio both come back, and IMPORTE_COBRO adds the taxes (100 + 16 = 116.00, 5 + 0 = 5.00).
    customer(501, 1, 7);
    exec("INSERT INTO DOCTOS_VE (DOCTO_VE_ID, TIPO_DOCTO, FOLIO, CLIENTE_ID, FECHA, ESTATUS, CFDI_CERTIFICADO, "
         "IMPORTE_NETO, TOTAL_IMPUESTOS) VALUES (601, 'F', 'A00000001', 501, '2020-01-05', 'N', 'S', 100, 16)");
    exec("INSERT INTO DOCTOS_VE (DOCTO_VE_ID, TIPO_DOCTO, FOLIO, CLIENTE_ID, FECHA, ESTATUS, CFDI_CERTIFICADO, "
         "IMPORTE_NETO, TOTAL_IMPUESTOS) VALUES (602, 'P', 'A00000002', 501, '2026-12-05', 'N', 'N', 10, 1.6)");
    exec("INSERT INTO DOCTOS_PV (DOCTO_PV_ID, TIPO_DOCTO, FOLIO, CLIENTE_ID, FECHA, ESTATUS, CFDI_CERTIFICADO, "
         "IMPORTE_NETO, TOTAL_IMPUESTOS) VALUES (603, 'V', 'A00000001', 501, '2026-12-06', 'N', 'N', 5, 0)");

    EXPECT_EQ(rows("SELECT DOCTO_ID, ESTATUS, IMPORTE_COBRO FROM DUNAPORT_DOCUMENTOS(501, '2026-12-01', "
                   "'2026-12-31', 'A00000001')"),
              (std::vector<std::string>{"601|F|116.00", "603|N|5.00"}));
    // An empty folio selects by period instead: 602 and 603 fall in December and 601 does not.
    EXPECT_EQ(rows("SELECT DOCTO_ID FROM DUNAPORT_DOCUMENTOS(501, '2026-12-01', '2026-12-31', '')"),
              (std::vector<std::string>{"602", "603"}));
    // A NULL folio gives no rows at all.
    EXPECT_TRUE(rows("SELECT DOCTO_ID FROM DUNAPORT_DOCUMENTOS(501, '2026-12-01', '2026-12-31', NULL)").empty());
}

// 601 is an order from November whose invoice 602 is of the period; 603 is of the period itself
// and also the source of 604, so it comes back twice.
TEST_F(PortalProcs, InvoiceOfThePeriodBringsBackItsOlderOrder) {
    customer(501, 1, 7);
    exec("INSERT INTO DOCTOS_VE (DOCTO_VE_ID, TIPO_DOCTO, FOLIO, CLIENTE_ID, FECHA_HORA_CREACION) "
         "VALUES (601, 'P', 'P00000001', 501, '2026-11-01 10:00')");
    exec("INSERT INTO DOCTOS_VE (DOCTO_VE_ID, TIPO_DOCTO, FOLIO, CLIENTE_ID, FECHA_HORA_CREACION) "
         "VALUES (602, 'F', 'F00000001', 501, '2026-12-02 10:00')");
    exec("INSERT INTO DOCTOS_VE (DOCTO_VE_ID, TIPO_DOCTO, FOLIO, CLIENTE_ID, FECHA_HORA_CREACION) "
         "VALUES (603, 'P', 'P00000002', 501, '2026-12-03 10:00')");
    exec("INSERT INTO DOCTOS_VE (DOCTO_VE_ID, TIPO_DOCTO, FOLIO, CLIENTE_ID, FECHA_HORA_CREACION) "
         "VALUES (604, 'R', 'R00000001', 501, '2026-12-04 10:00')");
    exec("INSERT INTO DOCTOS_VE_LIGAS (DOCTO_VE_LIGA_ID, DOCTO_VE_FTE_ID, DOCTO_VE_DEST_ID) VALUES (1, 601, 602)");
    exec("INSERT INTO DOCTOS_VE_LIGAS (DOCTO_VE_LIGA_ID, DOCTO_VE_FTE_ID, DOCTO_VE_DEST_ID) VALUES (2, 603, 604)");

    EXPECT_EQ(rows("SELECT DOCTO_VE_ID FROM DUNAPORT_GET_ALL_PEDIDOS('2026-12-01 00:00') ORDER BY DOCTO_VE_ID"),
              (std::vector<std::string>{"601", "603", "603"}));
}

// The customer was last changed in 2020, yet each of its three 'C' documents of the period brings
// it back once; the 'R' document adds nothing; currency 1 is shown as MXN.
TEST_F(PortalProcs, CustomerChargedThreeTimesInThePeriodComesBackThreeTimes) {
    customer(501, 1, 7);
    exec("UPDATE CLIENTES SET FECHA_HORA_ULT_MODIF = '2020-01-01' WHERE CLIENTE_ID = 501");
    exec("INSERT INTO DIRS_CLIENTES (DIR_CLI_ID, CLIENTE_ID, NOMBRE_CONSIG, ES_DIR_PPAL, CALLE) "
         "VALUES (551, 501, 'Principal', 'S', 'Calle 1')");
    for (int i = 1; i <= 3; ++i) {
        exec("INSERT INTO DOCTOS_CC (DOCTO_CC_ID, CLIENTE_ID, FECHA, NATURALEZA_CONCEPTO) VALUES (" +
             std::to_string(600 + i) + ", 501, '2026-12-0" + std::to_string(i) + "', 'C')");
    }
    exec("INSERT INTO DOCTOS_CC (DOCTO_CC_ID, CLIENTE_ID, FECHA, NATURALEZA_CONCEPTO) VALUES (610, 501, '2026-12-02', 'R')");

    EXPECT_EQ(rows("SELECT CLIENTE_ID, CALLE, CLVE_MON FROM DUNAPORT_CLIENTES_MODIFICADOS('2026-12-01', '2026-12-31')"),
              (std::vector<std::string>(3, "501|Calle 1|MXN")));
}

// 701 has an old price and its stock change is queued for account 5, not the portal's 100, so it
// is not listed; 702 changed itself; 703 comes back once for its price, once for its queued stock
// change and once for its general-profile row.
TEST_F(PortalProcs, ChangedArticlesComeBackOncePerReason) {
    exec("INSERT INTO ARTICULOS (ARTICULO_ID, NOMBRE, FECHA_HORA_ULT_MODIF) VALUES (701, 'Sin cambios', '2020-01-01')");
    exec("INSERT INTO ARTICULOS (ARTICULO_ID, NOMBRE, FECHA_HORA_ULT_MODIF) VALUES (702, 'Cambiado', '2026-12-02')");
    exec("INSERT INTO ARTICULOS (ARTICULO_ID, NOMBRE, FECHA_HORA_ULT_MODIF) VALUES (703, 'Viejo', '2020-01-01')");
    // 703: a changed price, a stock change queued for the portal (account 100) and one queued for
    // another account, a changed single-article row of the general profile.
    exec("INSERT INTO PRECIOS_ARTICULOS (PRECIO_ARTICULO_ID, ARTICULO_ID, PRECIO_EMPRESA_ID, PRECIO, "
         "FECHA_HORA_ULT_MODIF) VALUES (1, 703, 42, 5, '2026-12-03')");
    exec("INSERT INTO PRECIOS_ARTICULOS (PRECIO_ARTICULO_ID, ARTICULO_ID, PRECIO_EMPRESA_ID, PRECIO, "
         "FECHA_HORA_ULT_MODIF) VALUES (2, 701, 42, 5, '2020-01-01')");
    exec("INSERT INTO ZELTAR_ARTMOD_SALDOS_IN (ARTMOD_ID, ARTICULO_ID, TIENDA_LINEA_ID) VALUES (-1, 703, 100)");
    exec("INSERT INTO ZELTAR_ARTMOD_SALDOS_IN (ARTMOD_ID, ARTICULO_ID, TIENDA_LINEA_ID) VALUES (-1, 701, 5)");
    exec("INSERT INTO DUNAPORT_PG_ARTICULOS (DUNAPORT_PG_ARTICULO_ID, ARTICULO_ID, DUNAPORT_PGENERAL_ID, "
         "FECHA_HORA_ULT_MODIF) VALUES (1, 703, 1, '2026-12-04')");

    EXPECT_EQ(rows("SELECT ARTICULO_ID, NOMBRE FROM DUNAPORT_ARTICULOS_MODIFICADOS('2026-12-01 00:00') "
                   "WHERE ARTICULO_ID >= 701 ORDER BY ARTICULO_ID"),
              (std::vector<std::string>{"702|Cambiado", "703|Viejo", "703|Viejo", "703|Viejo"}));
}

// All three customers changed in the period, but 502 has no main address and 503 an empty name, so
// only 501 is listed.
TEST_F(PortalProcs, ChangedCustomersNeedANameAndAMainAddress) {
    customer(501, 1, 7);
    customer(502, 1, 7);
    customer(503, 1, 7);
    exec("UPDATE CLIENTES SET NOMBRE = '' WHERE CLIENTE_ID = 503");
    exec("INSERT INTO DIRS_CLIENTES (DIR_CLI_ID, CLIENTE_ID, NOMBRE_CONSIG, ES_DIR_PPAL) VALUES (551, 501, 'P', 'S')");
    exec("INSERT INTO DIRS_CLIENTES (DIR_CLI_ID, CLIENTE_ID, NOMBRE_CONSIG, ES_DIR_PPAL) VALUES (552, 502, 'P', 'N')");
    exec("INSERT INTO DIRS_CLIENTES (DIR_CLI_ID, CLIENTE_ID, NOMBRE_CONSIG, ES_DIR_PPAL) VALUES (553, 503, 'P', 'S')");
    exec("UPDATE CLIENTES SET FECHA_HORA_ULT_MODIF = '2026-12-02' WHERE CLIENTE_ID IN (501, 502, 503)");

    EXPECT_EQ(rows("SELECT CLIENTE_ID, NOM_CLI FROM DUNAPORT_CLIENTES_MODIFICADOS('2026-12-01', '2026-12-31') "
                   "WHERE CLIENTE_ID >= 501"),
              std::vector<std::string>{"501|Cliente 501"});
}

}  // namespace
}  // namespace sorvex::schema

namespace sorvex::schema {
namespace {

// The configurator connects with the role USUARIO_ORDAXIS: what the portal's objects grant it.
TEST_F(PortalProcs, TheRoleRunsTheGrantedPortalProceduresAndWritesThePortalTables) {
    // The user CAJERO gets the role, then a second connection to the same database logs in as that
    // user with the role.
    exec("GRANT USUARIO_ORDAXIS TO CAJERO");
    // Only the user, password and role change from the test database's own connection parameters.
    db::ConnectionSpec params = db.file.params();
    params.user = "CAJERO";
    params.password = "";
    params.role = "USUARIO_ORDAXIS";
    auto cashier = db::Connection::attach(params);
    db::Transaction tr(*cashier);
    tr.start();
    // All statements share one transaction that is never committed; each must pass the role's
    // rights check.
    for (const char* sql : {"SELECT * FROM DUNAPORT_LISTA_ARTICULOS(1)",
                            "SELECT * FROM DUNAPORT_PG_LISTA_ARTICULOS(1)",
                            "SELECT * FROM DUNAPORT_VARIANTES_MATRIZ(1)",
                            "SELECT * FROM DUNAPORT_DOCUMENTOS(1, '2026-01-01', '2026-12-31', '')",
                            "SELECT * FROM DUNAPORT_GET_ALL_PEDIDOS('2026-01-01 00:00')",
                            "INSERT INTO DUNAPORT_ARTICULOS (DUNAPORT_ARTICULO_ID, ARTICULO_ID, CLIENTE_ID) "
                            "VALUES (1, 1, 1)",
                            "INSERT INTO DUNAPORT_VARIANTES_ENC (VARIANTE_ENC_ID, NOMBRE) VALUES (1, 'Grupo')",
                            "INSERT INTO DUNAPORT_DOCTOS (DOCTO_VE_ID, TIPO_DOCTO) VALUES (-1, 'P')",
                            "UPDATE DUNAPORT_CONFIG SET SERIE = 'W'"}) {
        SCOPED_TRACE(sql);
        db::Query q(tr, sql);
        // Fetching every row inside EXPECT_NO_THROW catches a refusal raised while rows are
        // produced as well as one raised by execute.
        EXPECT_NO_THROW({
            q.execute();
            while (q.next()) {
            }
        });
    }
}

}  // namespace
}  // namespace sorvex::schema
