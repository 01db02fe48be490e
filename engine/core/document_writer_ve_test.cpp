// Sales documents: header with temporary folio, rows, committed units, final folio, application.
#include "engine/core/document_writer_test_support.h"

namespace sorvex::engine::prueba {
namespace {

// SetUp seeds a head-office warehouse, a dollar customer keyed CV-1 and the article ART-1. It then
// seeds three series: "PE" and "@" for type 'P' at 120 and 5, and "RE" for type 'R' at 30. The
// folio expectations below come from these consecutives.
class VentasTest : public EscritorTest {
protected:
    int64_t almacen = 0, articulo = 0;
    seed::Customer cliente;

    void SetUp() override {
        EscritorTest::SetUp();
        almacen = seed::warehouse(tr, "Ventas", false, seed::kHeadOffice);
        cliente = seed::customer(tr, {.name = "Cliente Ventas", .currencyId = seed::kDollar, .key = "CV-1"});
        articulo = seed::article(tr, {.key = "ART-1", .name = "Sudadera"});
        seed::salesSeries(tr, "PE", 'P', 120);
        seed::salesSeries(tr, "@", 'P', 5);
        seed::salesSeries(tr, "RE", 'R', 30);
    }

    // Reads back a series consecutive, to show whether a folio was taken (120 to 121) or a
    // rollback put it back.
    int64_t consecutivo(const std::string& serie, char tipo) {
        return std::stoll(fila("SELECT CONSECUTIVO FROM FOLIOS_VENTAS WHERE SERIE = :S AND TIPO_DOCTO = :T",
                               {{"S", serie}, {"T", std::string(1, tipo)}})["CONSECUTIVO"]);
    }

    // The description is passed with blanks around it, and the header test expects it trimmed. A
    // dirCli below 0 picks the customer's main address. Returns the new id, or 0 with error set.
    int64_t encabezado(std::string& folio, std::string& error, const std::string& fecha = "",
                       int64_t viaEmbarque = 0, int64_t vendedor = 0, int64_t dirCli = -1,
                       const std::string& tienda = "M", const std::string& opcionShopify = "",
                       const std::string& conservar = "") {
        return escritor->EncabezadoVentas(tienda, "PE", "  Orden 3000001  ", "PACK-9", fecha, "P", "I", cliente.id,
                                          dirCli < 0 ? cliente.mainAddressId : dirCli, almacen, vendedor, viaEmbarque,
                                          Decimal(), error, folio, opcionShopify, conservar);
    }

    int64_t renglon(int64_t docto, int64_t art, const std::string& unidades, const std::string& compUni,
                    const std::string& serieLote, std::string& error, const std::string& clave = "") {
        // After the units come 116, a discount of 0 and 232.10. The discount test below shows the
        // discount is taken against units times 116.
        return escritor->DetallePedido(docto, art, almacen, D(unidades), D("116"), D("0"), D("232.10"), clave, compUni,
                                       serieLote, error);
    }

    // Always one row: two units of articulo at 116, with no discount and a net of 232, on the
    // fixture customer's main address.
    OrdenDocumento orden(const std::string& tipo, const std::string& serie) {
        OrdenDocumento o;
        o.tiendaLineaId = 2;
        o.tienda = "M";
        o.plataforma = "Mercado Libre";
        o.tipoDocto = tipo;
        o.idTienda = "3000001";
        o.descripcion = "Orden 3000001";
        o.clienteId = cliente.id;
        o.dirCliId = cliente.mainAddressId;
        o.almacenId = almacen;
        o.serie = serie;
        o.ordenCompra = "PACK-9";
        o.renglones.push_back({articulo, "", D("2"), D("116"), D("0"), D("232")});
        return o;
    }
};

// Traced: the header gets a temporary nine-digit folio. AsignaFolioFacVe then joins series "PE"
// with 120 padded to seven digits, giving "PE0000120", and moves the consecutive to 121. Applying
// stores that folio, marks the document applied and carries the single row's 232.10 into
// IMPORTE_NETO.
TEST_F(VentasTest, PedidoConSerieTomaFolioTemporalYLuegoElDeLaSerie) {
    std::string folio, error;
    const int64_t id = encabezado(folio, error);
    ASSERT_GT(id, 0) << error;
    EXPECT_EQ(folio.size(), 9u);
    EXPECT_EQ(folio.find_first_not_of("0123456789"), std::string::npos) << folio;
    Fila h = fila("SELECT * FROM DOCTOS_VE WHERE DOCTO_VE_ID = :ID", {{"ID", id}});
    EXPECT_EQ(h["FOLIO"], folio);
    EXPECT_EQ(h["APLICADO"], "N");
    EXPECT_EQ(h["ESTATUS"], "P");
    EXPECT_EQ(h["TIPO_DOCTO"], "P");
    EXPECT_EQ(h["SUBTIPO_DOCTO"], "N");
    EXPECT_EQ(h["CLAVE_CLIENTE"], "CV-1");
    EXPECT_EQ(h["MONEDA_ID"], std::to_string(seed::kDollar));
    EXPECT_EQ(h["COND_PAGO_ID"], std::to_string(seed::kCashTerm));
    EXPECT_EQ(h["DIR_CLI_ID"], std::to_string(cliente.mainAddressId));
    EXPECT_EQ(h["DIR_CONSIG_ID"], std::to_string(cliente.mainAddressId));
    EXPECT_EQ(h["SUCURSAL_ID"], std::to_string(seed::kHeadOffice));
    EXPECT_EQ(h["DESCRIPCION"], "Orden 3000001");
    EXPECT_EQ(h["ORDEN_COMPRA"], "PACK-9");
    // FECHA_ORDEN_COMPRA is the day of the fixture clock, not of the machine.
    EXPECT_EQ(h["FECHA_ORDEN_COMPRA"], "2026-03-10");
    EXPECT_EQ(h["SISTEMA_ORIGEN"], "VE");
    EXPECT_EQ(h["USUARIO_CREADOR"], "SYSDBA");
    EXPECT_EQ(h["TIPO_DSCTO"], "P");

    ASSERT_GT(renglon(id, articulo, "2", "N", "N", error), 0) << error;
    const std::string final = escritor->AsignaFolioFacVe(id, "PE", "P", error);
    ASSERT_EQ(error, "");
    EXPECT_EQ(final, "PE0000120");
    EXPECT_EQ(consecutivo("PE", 'P'), 121);
    ASSERT_TRUE(escritor->AplicaDoctoVe(id, "N", final, error)) << error;
    h = fila("SELECT * FROM DOCTOS_VE WHERE DOCTO_VE_ID = :ID", {{"ID", id}});
    EXPECT_EQ(h["FOLIO"], "PE0000120");
    EXPECT_EQ(h["APLICADO"], "S");
    EXPECT_EQ(D(h["IMPORTE_NETO"]), D("232.10"));
}

// Every folio here is nine characters: the series, then the consecutive zero-padded to fill the
// rest. "X" leaves eight digits for 1234567, giving "X01234567". "@" adds no characters, and "Ñ"
// counts as one. A series over three characters fails, and so does a consecutive too long for the
// digits left: "ABC" leaves six for 1000000. Either failure gives an error and an empty folio.
TEST_F(VentasTest, FolioFinalDeLaSerie) {
    seed::salesSeries(tr, "X", 'P', 1234567);
    seed::salesSeries(tr, "ABC", 'P', 1000000);
    seed::salesSeries(tr, "pe", 'P', 12);
    seed::salesSeries(tr, "Ñ", 'P', 45);
    seed::salesSeries(tr, "ÑAB", 'P', 7);
    struct Caso {
        const char* serie;
        const char* folio;
        const char* error;
    } casos[] = {
        {"@", "000000005", ""},
        {"X", "X01234567", ""},
        {"pe", "pe0000012", ""},  // the series as its row has it
        {"RE", "", "No existe la serie RE."},  // a delivery-note series, asked for orders
        {"ZZ", "", "No existe la serie ZZ."},
        {"ABCD", "", "La serie \"ABCD\" tiene más de tres caracteres; el folio no puede formarse."},
        {"ABC", "", "El consecutivo 1000000 de la serie \"ABC\" no cabe en un folio de 9 caracteres."},
        {"Ñ", "Ñ00000045", ""},
        {"ÑAB", "ÑAB000007", ""},
        {"ÑABC", "", "La serie \"ÑABC\" tiene más de tres caracteres; el folio no puede formarse."},
    };
    // Document id 0 is passed, so only the folio is produced, and each successful call advances
    // its series.
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.serie);
        std::string error;
        EXPECT_EQ(escritor->AsignaFolioFacVe(0, c.serie, "P", error), c.folio);
        EXPECT_EQ(error, c.error);
    }
    // "@" was used once, so its consecutive moved exactly one step from 5.
    EXPECT_EQ(consecutivo("@", 'P'), 6);
}

// The counts are compared after the test's own rollback to GUARDAR. This shows that everything the
// failed order wrote lies after the savepoint, and that the "PE" consecutive is back at 120.
TEST_F(VentasTest, SerieInexistenteFallaLaOrdenYNoQuedaNada) {
    const auto antes = conteos();
    tr.savepoint("GUARDAR");
    const ResultadoOrden r = escritor->EscribeOrden(orden("P", "XY"));
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.paso, PasoOrden::Folio);
    EXPECT_EQ(r.error, "No existe la serie XY.");
    tr.rollbackToSavepoint("GUARDAR");
    EXPECT_EQ(conteos(), antes);
    EXPECT_EQ(consecutivo("PE", 'P'), 120);
}

// "ÑAB" takes three characters, leaving six digits for 7: "ÑAB000007". The consecutive then moves
// to 8.
TEST_F(VentasTest, SerieConEneDaNueveCaracteresYSeLeeIgualDeLaColumna) {
    seed::salesSeries(tr, "ÑAB", 'P', 7);
    const ResultadoOrden r = escritor->EscribeOrden(orden("P", "ÑAB"));
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.folio, "ÑAB000007");
    EXPECT_EQ(fila("SELECT FOLIO FROM DOCTOS_VE WHERE DOCTO_VE_ID = :ID", {{"ID", r.doctoId}})["FOLIO"], "ÑAB000007");
    EXPECT_EQ(consecutivo("ÑAB", 'P'), 8);
}

// A whole delivery-note order: EscribeOrden takes folio RE0000030 and leaves the document applied.
// The given 116 is stored as a unit price of 100 while the net stays 232, and no units are
// committed. The rollback shows that the consecutive's move to 31 lies inside the transaction.
TEST_F(VentasTest, OrdenCompletaDeRemisionYVolverAGuardarDevuelveElConsecutivo) {
    tr.savepoint("GUARDAR");
    const ResultadoOrden r = escritor->EscribeOrden(orden("R", "RE"));
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.folio, "RE0000030");
    Fila h = fila("SELECT TIPO_DOCTO, FOLIO, APLICADO FROM DOCTOS_VE WHERE DOCTO_VE_ID = :ID", {{"ID", r.doctoId}});
    EXPECT_EQ(h["TIPO_DOCTO"], "R");
    EXPECT_EQ(h["FOLIO"], "RE0000030");
    EXPECT_EQ(h["APLICADO"], "S");
    Fila d = fila("SELECT CLAVE_ARTICULO, PRECIO_UNITARIO, PRECIO_TOTAL_NETO, UNIDADES_COMPROM FROM DOCTOS_VE_DET "
                  "WHERE DOCTO_VE_ID = :ID",
                  {{"ID", r.doctoId}});
    EXPECT_EQ(d["CLAVE_ARTICULO"], "ART-1");  // empty key: the principal one
    EXPECT_EQ(D(d["PRECIO_UNITARIO"]), D("100"));
    EXPECT_EQ(D(d["PRECIO_TOTAL_NETO"]), D("232"));
    EXPECT_EQ(D(d["UNIDADES_COMPROM"]), D("0"));
    EXPECT_EQ(consecutivo("RE", 'R'), 31);
    tr.rollbackToSavepoint("GUARDAR");
    EXPECT_EQ(consecutivo("RE", 'R'), 30);
}

// An empty text, an impossible day or an unreadable text falls back to two days after the fixture
// clock's day. Both day/month/year and year-month-day texts are stored as given.
TEST_F(VentasTest, FechaDeEntrega) {
    struct Caso {
        const char* texto;
        const char* fecha;
    } casos[] = {
        {"", "2026-03-12"},
        {"15/04/2026", "2026-04-15"},
        {"2026-05-02", "2026-05-02"},
        {"31/02/2026", "2026-03-12"},
        {"mañana", "2026-03-12"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.texto);
        std::string folio, error;
        const int64_t id = encabezado(folio, error, c.texto);
        ASSERT_GT(id, 0) << error;
        EXPECT_EQ(fila("SELECT FECHA_VIGENCIA_ENTREGA F FROM DOCTOS_VE WHERE DOCTO_VE_ID = :ID", {{"ID", id}})["F"],
                  c.fecha);
    }
}

// A via or seller of 0 stores NULL. With no via given, the address's own via is used, and a given
// via wins over the address's.
TEST_F(VentasTest, ViaDeEmbarqueYVendedor) {
    const int64_t paqueteria = seed::shippingMethod(tr, "Paquetería");
    const int64_t otra = seed::shippingMethod(tr, "Flete propio");
    const int64_t vendedor = seed::seller(tr, "Vendedor en línea");
    seed::AddressSpec conVia;
    conVia.consignee = "CON VIA";
    conVia.shippingMethodId = paqueteria;
    const int64_t dirConVia = seed::address(tr, cliente.id, conVia);
    struct Caso {
        int64_t dir;
        int64_t via;
        int64_t vendedor;
        std::string viaEsperada;
        std::string vendedorEsperado;
    } casos[] = {
        {cliente.mainAddressId, 0, 0, "<null>", "<null>"},
        {dirConVia, 0, vendedor, std::to_string(paqueteria), std::to_string(vendedor)},
        {dirConVia, otra, 0, std::to_string(otra), "<null>"},
    };
    for (const Caso& c : casos) {
        std::string folio, error;
        const int64_t id = encabezado(folio, error, "", c.via, c.vendedor, c.dir);
        ASSERT_GT(id, 0) << error;
        Fila h = fila("SELECT VIA_EMBARQUE_ID, VENDEDOR_ID FROM DOCTOS_VE WHERE DOCTO_VE_ID = :ID", {{"ID", id}});
        EXPECT_EQ(h["VIA_EMBARQUE_ID"], c.viaEsperada);
        EXPECT_EQ(h["VENDEDOR_ID"], c.vendedorEsperado);
    }
}

// Among these cases, only store "S2" with option "C" and conservar "S" keeps the main address as
// DIR_CLI_ID. The other combinations, including store "M" with the same flags, put the consignee
// address there. DIR_CONSIG_ID gets the given address in every case.
TEST_F(VentasTest, ShopifyConservaLaDireccionPrincipalDelCliente) {
    seed::AddressSpec consig;
    consig.consignee = "JUAN PÉREZ";
    const int64_t dirConsig = seed::address(tr, cliente.id, consig);
    struct Caso {
        const char* tienda;
        const char* opcion;
        const char* conservar;
        int64_t dirEsperada;
    } casos[] = {
        {"S2", "C", "S", cliente.mainAddressId},
        {"S", "C", "N", dirConsig},
        {"S", "N", "S", dirConsig},
        {"M", "C", "S", dirConsig},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(std::string(c.tienda) + c.opcion + c.conservar);
        std::string folio, error;
        const int64_t id = encabezado(folio, error, "", 0, 0, dirConsig, c.tienda, c.opcion, c.conservar);
        ASSERT_GT(id, 0) << error;
        Fila h = fila("SELECT DIR_CLI_ID, DIR_CONSIG_ID FROM DOCTOS_VE WHERE DOCTO_VE_ID = :ID", {{"ID", id}});
        EXPECT_EQ(h["DIR_CLI_ID"], std::to_string(c.dirEsperada));
        EXPECT_EQ(h["DIR_CONSIG_ID"], std::to_string(dirConsig));
    }
}

// Committed units follow the available stock, capped at the row's 10 and never below 0, and only
// with compUni "S". Stock 4 gives 4, 12 gives 10 and -3 gives 0, while "N" gives 0 whatever the
// stock. Each case gets a new article, so one case's stock does not reach the next; all rows share
// one header.
TEST_F(VentasTest, UnidadesComprometidasSegunLaExistenciaDisponible) {
    struct Caso {
        const char* existencia;
        const char* compUni;
        const char* comprometidas;
    } casos[] = {
        {"4", "S", "4"}, {"12", "S", "10"}, {"-3", "S", "0"}, {"12", "N", "0"},
    };
    std::string folio, error;
    const int64_t id = encabezado(folio, error);
    for (const Caso& c : casos) {
        SCOPED_TRACE(std::string(c.existencia) + c.compUni);
        const int64_t art = seed::article(tr, {.name = "Con existencia"});
        seed::stock(tr, art, almacen, D(c.existencia));
        const int64_t det = renglon(id, art, "10", c.compUni, "N", error, "CLAVE");
        ASSERT_GT(det, 0) << error;
        Fila r = fila("SELECT UNIDADES, UNIDADES_COMPROM FROM DOCTOS_VE_DET WHERE DOCTO_VE_DET_ID = :ID", {{"ID", det}});
        EXPECT_EQ(D(r["UNIDADES"]), D("10"));
        EXPECT_EQ(D(r["UNIDADES_COMPROM"]), D(c.comprometidas));
    }
}

// A discount of 23.20 on 2 × 116 = 232 gives PCTJE_DSCTO 10. The kit row gets ROL "J" and its
// principal key. The component row gets ROL "C" and 2 × 3 = 6 units.
TEST_F(VentasTest, RenglonDeDescuentoComoPorcentajeYJuegoConComponentes) {
    const int64_t componente = seed::article(tr, {.key = "COMP-1", .name = "Tornillo"});
    const int64_t juego = seed::article(tr, {.key = "KIT-1", .name = "Kit", .kit = true});
    seed::kitComponent(tr, juego, componente, D("3"));
    std::string folio, error;
    const int64_t id = encabezado(folio, error);
    const int64_t det = escritor->DetallePedido(id, juego, almacen, D("2"), D("116"), D("23.20"), D("208.80"), "", "N",
                                                "N", error);
    ASSERT_GT(det, 0) << error;
    Fila r = fila("SELECT * FROM DOCTOS_VE_DET WHERE DOCTO_VE_DET_ID = :ID", {{"ID", det}});
    EXPECT_EQ(r["ROL"], "J");
    EXPECT_EQ(r["CLAVE_ARTICULO"], "KIT-1");
    EXPECT_EQ(D(r["PCTJE_DSCTO"]), D("10"));
    EXPECT_EQ(D(r["PRECIO_TOTAL_NETO"]), D("208.80"));
    Fila comp = fila("SELECT ARTICULO_ID, UNIDADES FROM DOCTOS_VE_DET WHERE DOCTO_VE_ID = :ID AND ROL = 'C'",
                     {{"ID", id}});
    EXPECT_EQ(comp["ARTICULO_ID"], std::to_string(componente));
    EXPECT_EQ(D(comp["UNIDADES"]), D("6"));
}

// The article tracks serials and has a discrete unit, but with no stock 0 units are committed. So
// no breakdown row is written and nothing reaches the event log.
TEST_F(VentasTest, ArticuloConSeriesSinUnidadesComprometidasNoLlevaSeries) {
    const int64_t conSeries = seed::article(tr, {.name = "Celular", .tracking = 'S'});
    seed::discreteUnit(tr, {.articleId = conSeries, .code = "SN1", .warehouseId = almacen});
    std::string folio, error;
    const int64_t id = encabezado(folio, error);
    const int64_t det = renglon(id, conSeries, "1", "S", "S", error, "CEL");  // no SALDOS_IN stock: 0 committed
    ASSERT_GT(det, 0) << error;
    EXPECT_EQ(cuenta("DESGLOSE_EN_DISCRETOS_VE"), 0);
    EXPECT_TRUE(eventos.lines().empty());
}

// Each case makes one stored procedure fail; the kit article is used where the component procedure
// is the one made to fail. Every failure stops the order at PasoOrden::Detalle, with the writer's
// prefix before the procedure's message. The rollback to GUARDAR then brings back the counts and
// the "PE" consecutive.
TEST_F(VentasTest, UnRenglonQueFallaHaceFallarLaOrden) {
    const int64_t juego = seed::article(tr, {.key = "KIT-1", .name = "Kit", .kit = true});
    struct Caso {
        const char* procedimiento;
        int64_t articuloRenglon;
    } casos[] = {{"PRECIO_CON_IMPTO", articulo}, {"ALTA_COMPONENTES_VE", juego}, {"CALC_DISP_ARTALM", articulo}};
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.procedimiento);
        const auto antes = conteos();
        tr.savepoint("GUARDAR");
        seed::failProcedure(tr, c.procedimiento, 0, "Falla del ERP.");
        OrdenDocumento o = orden("P", "PE");
        o.comprometerUnidades = "S";
        o.renglones = {{c.articuloRenglon, "", D("1"), D("10"), D("0"), D("10")}};
        const ResultadoOrden r = escritor->EscribeOrden(o);
        EXPECT_FALSE(r.ok());
        EXPECT_EQ(r.paso, PasoOrden::Detalle);
        // rfind with position 0 is a starts-with test.
        EXPECT_EQ(r.error.rfind("Al insertar el detalle del pedido.  \r", 0), 0u) << r.error;
        EXPECT_NE(r.error.find("Falla del ERP."), std::string::npos) << r.error;
        tr.rollbackToSavepoint("GUARDAR");
        EXPECT_EQ(conteos(), antes);
        EXPECT_EQ(consecutivo("PE", 'P'), 120);
    }
}

TEST_F(VentasTest, FallasDelEncabezadoYDeLaAplicacion) {
    // A temporary folio beyond the procedure's INTEGER output makes GEN_FOLIO_TEMP fail.
    auto avanzaFolioTemporal = [this](int64_t cuanto) {
        db::Query q(tr, "SELECT GEN_ID(FOLIOS_TEMPORALES, " + std::to_string(cuanto) + ") FROM RDB$DATABASE");
        q.execute();
        q.next();
        q.close();
    };
    std::string folio, error;
    // The sequence is moved past the largest INTEGER (2147483647), so creating the header fails
    // and returns 0.
    avanzaFolioTemporal(3000000000LL);
    EXPECT_EQ(encabezado(folio, error), 0);
    EXPECT_EQ(error.rfind("Error al generar el encabezado.\rError: Insertar encabezadoSerie: ", 0), 0u) << error;
    // A GEN_ID step is not undone by a rollback, so the sequence is moved back by the same amount
    // for the rest of the test.
    avanzaFolioTemporal(-3000000000LL);

    // With the totals procedure failing, the order fails at PasoOrden::Terminar, after the header
    // and rows.
    seed::failProcedure(tr, "CALC_TOTALES_DOCTO_VE", 0, "Totales imposibles.");
    OrdenDocumento o = orden("P", "PE");
    const ResultadoOrden r = escritor->EscribeOrden(o);
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.paso, PasoOrden::Terminar);
    EXPECT_NE(r.error.find("Totales imposibles."), std::string::npos) << r.error;
}

}  // namespace
}  // namespace sorvex::engine::prueba
