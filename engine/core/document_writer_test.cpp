// Serial and batch rows, processed-order marks, article creation.
#include "engine/core/document_writer.h"

#include "engine/core/document_writer_test_support.h"

namespace sorvex::engine::prueba {
namespace {

// ---- Serial and batch rows --------------------------------------------------------------------

class DesgloseTest : public EscritorTest {
protected:
    int64_t almacen = 0, caja = 0, cajero = 0;
    seed::Customer cliente;

    void SetUp() override {
        EscritorTest::SetUp();
        almacen = seed::warehouse(tr, "Bodega", false, seed::kHeadOffice);
        caja = seed::cashRegister(tr, {.warehouseId = almacen, .docType = 'O', .series = "A", .next = 1});
        cajero = seed::cashier(tr);
        cliente = seed::customer(tr);
        seed::salesSeries(tr, "PE", 'P', 1);
    }

    // A discrete unit to seed: its id and its stock as decimal text.
    struct Discreto {
        int64_t id;
        const char* existencia;
    };
    // Seeds an article tracked by 'S' or 'L' and its discrete units in the fixture warehouse, with
    // fixed ids so expected breakdowns can name them.
    int64_t articuloCon(char seguimiento, const std::vector<Discreto>& discretos) {
        const int64_t art = seed::article(tr, {.name = "Rastreable", .tracking = seguimiento});
        for (const Discreto& d : discretos)
            seed::discreteUnit(tr, {.articleId = art, .type = seguimiento, .warehouseId = almacen,
                                    .stock = D(d.existencia), .id = d.id});
        return art;
    }

    // Reads the breakdown of one detail row from the given table and column, ordered by discrete
    // unit id, as pairs of id text and units.
    std::vector<std::pair<std::string, Decimal>> desglose(const char* tabla, const char* columnaDet, int64_t det) {
        std::vector<std::pair<std::string, Decimal>> filasDesglose;
        for (Fila& f : filas(std::string("SELECT ART_DISCRETO_ID, UNIDADES FROM ") + tabla + " WHERE " + columnaDet +
                                 " = :ID ORDER BY ART_DISCRETO_ID",
                             {{"ID", det}}))
            filasDesglose.emplace_back(f["ART_DISCRETO_ID"], D(f["UNIDADES"]));
        return filasDesglose;
    }
};

// One breakdown case: the tracking type, the discrete units seeded, the units sold and the
// breakdown expected.
struct CasoDesglose {
    const char* nombre;
    char seguimiento;
    std::vector<std::pair<int64_t, const char*>> discretos;  // id, stock
    const char* unidades;
    std::vector<std::pair<std::string, const char*>> esperado;  // id, units
    const char* lineaEsperada;                                   // fragment of the event-log line; "" none
};

// Traced: series give one unit each, lowest id first, so 3 units go to 11, 12 and 15. Lots fill in
// id order, so 10 units take 4 from lot 5 and 6 from lot 9. With 3 + 4 = 7 in stock, all of it is
// assigned and the line reports the 3 units left of 10. With no stock nothing is written and a
// line is logged. A series with stock 0 is skipped.
const CasoDesglose kCasosDesglose[] = {
    {"series", 'S', {{11, "1"}, {12, "1"}, {15, "1"}, {20, "1"}}, "3", {{"11", "1"}, {"12", "1"}, {"15", "1"}}, ""},
    {"lotes", 'L', {{5, "4"}, {9, "30"}}, "10", {{"5", "4"}, {"9", "6"}}, ""},
    {"falta existencia", 'L', {{5, "3"}, {9, "4"}}, "10", {{"5", "3"}, {"9", "4"}},
     "3 de 10 unidades"},
    {"sin existencia", 'S', {{11, "0"}}, "2", {}, "sin existencia de series o lotes"},
    {"serie sin existencia se salta", 'S', {{11, "0"}, {12, "1"}, {13, "1"}}, "2", {{"12", "1"}, {"13", "1"}}, ""},
};

TEST_F(DesgloseTest, PuntoDeVentaAsignaLasUnidadesALasSeriesOLotesConExistencia) {
    for (const CasoDesglose& c : kCasosDesglose) {
        SCOPED_TRACE(c.nombre);
        // Each case rolls back so its article and units do not feed the next case; eventos is
        // cleared so lines are checked per case.
        tr.savepoint("CASO");
        eventos.clear();
        std::vector<Discreto> discretos;
        for (auto& [id, existencia] : c.discretos) discretos.push_back({id, existencia});
        const int64_t art = articuloCon(c.seguimiento, discretos);
        std::string folio, error;
        const int64_t docto = escritor->CrearEncabezadoPV("1", "O", "", "I", caja, cajero, cliente.id, 0, 0, Decimal(),
                                                          folio, error);
        const int64_t det = escritor->CreaDetallePV("S", docto, art, almacen, D(c.unidades), D("116"), D("0"), D("0"),
                                                    error);
        // The row is written even when stock falls short; the shortage shows only as an event
        // line.
        ASSERT_GT(det, 0) << error;
        auto obtenido = desglose("DESGLOSE_EN_DISCRETOS_PV", "DOCTO_PV_DET_ID", det);
        ASSERT_EQ(obtenido.size(), c.esperado.size());
        for (size_t i = 0; i < obtenido.size(); ++i) {
            EXPECT_EQ(obtenido[i].first, c.esperado[i].first);
            EXPECT_EQ(obtenido[i].second, D(c.esperado[i].second));
        }
        // A non-empty lineaEsperada must appear in the log; an empty one means no line at all.
        if (*c.lineaEsperada)
            EXPECT_TRUE(eventos.contains(c.lineaEsperada)) << eventos.text();
        else
            EXPECT_TRUE(eventos.lines().empty()) << eventos.text();
        tr.rollbackToSavepoint("CASO");
    }
}

TEST_F(DesgloseTest, VentasSoloDesglosaLasUnidadesComprometidasCuandoLaCuentaLoPide) {
    // Two lots holding 4 and 30, plus stock 7 for the article in the warehouse.
    const int64_t art = articuloCon('L', {{5, "4"}, {9, "30"}});
    seed::stock(tr, art, almacen, D("7"));
    struct Caso {
        const char* serieLote;
        std::vector<std::pair<std::string, const char*>> esperado;
    } casos[] = {
        {"S", {{"5", "4"}, {"9", "3"}}},  // 7 of the 10 units committed
        {"N", {}},
    };
    // With "S" as the serial/lot argument, only the 7 committed units of 10 are broken down, 4
    // from lot 5 and 3 from lot 9; "N" writes no breakdown. Each case writes another header
    // without rollback.
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.serieLote);
        std::string folio, error;
        const int64_t docto = escritor->EncabezadoVentas("M", "PE", "", "", "", "P", "I", cliente.id,
                                                         cliente.mainAddressId, almacen, 0, 0, Decimal(), error, folio);
        const int64_t det = escritor->DetallePedido(docto, art, almacen, D("10"), D("116"), D("0"), D("1000"), "L1",
                                                    "S", c.serieLote, error);
        ASSERT_GT(det, 0) << error;
        auto obtenido = desglose("DESGLOSE_EN_DISCRETOS_VE", "DOCTO_VE_DET_ID", det);
        ASSERT_EQ(obtenido.size(), c.esperado.size());
        for (size_t i = 0; i < obtenido.size(); ++i) {
            EXPECT_EQ(obtenido[i].first, c.esperado[i].first);
            EXPECT_EQ(obtenido[i].second, D(c.esperado[i].second));
        }
    }
}

TEST_F(DesgloseTest, FallaDelDesgloseDejaElRenglonYUnaLinea) {
    const int64_t art = articuloCon('S', {{11, "1"}});
    // LISTA_DISCRETOS is made to fail for this article with the given message.
    seed::failProcedure(tr, "LISTA_DISCRETOS", art, "Series no disponibles.");
    std::string folio, error;
    const int64_t docto =
        escritor->CrearEncabezadoPV("1", "O", "", "I", caja, cajero, cliente.id, 0, 0, Decimal(), folio, error);
    const int64_t det = escritor->CreaDetallePV("S", docto, art, almacen, D("1"), D("116"), D("0"), D("0"), error);
    // The row survives the breakdown failure.
    ASSERT_GT(det, 0) << error;
    EXPECT_EQ(cuenta("DESGLOSE_EN_DISCRETOS_PV"), 0);
    // Exactly one line is logged, carrying both the fixed text and the procedure's message.
    ASSERT_EQ(eventos.lines().size(), 1u);
    EXPECT_NE(eventos.lines()[0].find("no se registraron las series o lotes"), std::string::npos);
    EXPECT_NE(eventos.lines()[0].find("Series no disponibles."), std::string::npos);

    std::string errorDirecto;
    // Called directly, the same failure returns false and puts the message in the error argument.
    EXPECT_FALSE(escritor->RenglonFacturaSeriePV(det, art, almacen, D("1"), errorDirecto));
    EXPECT_NE(errorDirecto.find("Series no disponibles."), std::string::npos);
}

TEST_F(DesgloseTest, UnidadesCeroOMenos) {
    const int64_t art = articuloCon('S', {{11, "1"}, {12, "1"}});
    std::string error;
    // Point of sale: one row of those units on the first unit with stock; sales: none.
    EXPECT_TRUE(escritor->RenglonFacturaSeriePV(900, art, almacen, D("0"), error));
    EXPECT_EQ(desglose("DESGLOSE_EN_DISCRETOS_PV", "DOCTO_PV_DET_ID", 900).size(), 1u);
    EXPECT_FALSE(escritor->RenglonFacturaSerieVE(901, art, almacen, D("0"), error));
    // The sales variant returns false without any error text.
    EXPECT_EQ(error, "");
    EXPECT_EQ(cuenta("DESGLOSE_EN_DISCRETOS_VE"), 0);
}

// ---- Processed-order marks --------------------------------------------------------------------

class MarcasTest : public DesgloseTest {
protected:
    // The article that orden's single row sells.
    int64_t articulo = 0;
    void SetUp() override {
        DesgloseTest::SetUp();
        articulo = seed::article(tr, {.key = "ART-1"});
    }
    OrdenDocumento orden(const std::string& tipo, const std::string& idTienda) {
        OrdenDocumento o;
        o.tiendaLineaId = 7;
        o.tienda = "S";
        o.plataforma = "Shopify";
        o.tipoDocto = tipo;
        o.idTienda = idTienda;
        o.clienteId = cliente.id;
        o.dirCliId = cliente.mainAddressId;
        o.almacenId = almacen;
        o.cajaId = caja;
        o.cajeroId = cajero;
        o.serie = "PE";
        o.renglones.push_back({articulo, "ART-1", D("1"), D("116"), D("0"), D("116")});
        return o;
    }
};

TEST_F(MarcasTest, MarcaYAvisoSegunLasNotificaciones) {
    struct Caso {
        const char* notifica;
        bool conAviso;
    } casos[] = {{"N", false}, {"", false}, {"S", true}};
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.notifica);
        tr.savepoint("CASO");
        // nuevoEscritor rebuilds the writer with the case's notification setting; only "S" adds a
        // notification row.
        nuevoEscritor(c.notifica);
        std::string error;
        // The document type as the account's settings store it, with its pad.
        ASSERT_TRUE(escritor->RegistroDoctos(7, "#1001", "A00000001", "O ", "Shopify", error)) << error;
        // The mark stores the store line, store id, folio and the type trimmed of its pad; the
        // creation timestamp is compared to an exact value.
        Fila marca = fila("SELECT * FROM ZELTAR_VENTAS_PROCESADAS");
        EXPECT_EQ(marca["TIENDA_LINEA_ID"], "7");
        EXPECT_EQ(marca["ID_TIENDA"], "#1001");
        EXPECT_EQ(marca["FOLIO_ORDAXIS"], "A00000001");
        EXPECT_EQ(marca["TIPO_DOCTO"], "O");
        EXPECT_EQ(marca["FECHA_HORA_CREACION"], "2026-03-10 12:30:00");
        EXPECT_GT(std::stoll(marca["VENTA_PROCESADA_ID"]), 0);
        auto avisos = filas("SELECT * FROM ZELTAR_DOCTOS_X_NOTIFICAR");
        // With "S", one notification row holds the folio, type and platform; "N" and empty write
        // none.
        ASSERT_EQ(avisos.size(), c.conAviso ? 1u : 0u);
        if (c.conAviso) {
            EXPECT_EQ(avisos[0]["FOLIO"], "A00000001");
            EXPECT_EQ(avisos[0]["TIPO_DOCTO"], "O");
            EXPECT_EQ(avisos[0]["PLATAFORMA"], "Shopify");
        }
        tr.rollbackToSavepoint("CASO");
    }
}

TEST_F(MarcasTest, UnaOrdenMarcadaNuncaSeEscribeDosVeces) {
    // Types O and P both go through the same duplicate check.
    for (const char* tipo : {"O", "P"}) {
        SCOPED_TRACE(tipo);
        const std::string idTienda = std::string("#20") + tipo;
        const ResultadoOrden primera = escritor->EscribeOrden(orden(tipo, idTienda));
        ASSERT_TRUE(primera.ok()) << primera.error;
        const auto despues = conteos();
        // With the same store line and store id, the second call returns YaProcesada with no
        // document and no new rows.
        const ResultadoOrden segunda = escritor->EscribeOrden(orden(tipo, idTienda));
        EXPECT_EQ(segunda.estado, ResultadoOrden::Estado::YaProcesada);
        EXPECT_EQ(segunda.doctoId, 0);
        EXPECT_EQ(conteos(), despues);
        EXPECT_TRUE(escritor->YaProcesada(7, idTienda));
        EXPECT_FALSE(escritor->YaProcesada(8, idTienda));
    }
}

TEST_F(MarcasTest, SiLaMarcaFallaLaOrdenFallaYNoQuedaElDocumento) {
    const auto antes = conteos();
    tr.savepoint("GUARDAR");
    // The store's order id does not fit the mark's 50 characters.
    const ResultadoOrden r = escritor->EscribeOrden(orden("O", std::string(60, '9')));
    // The mark is the failing step; the test then rolls back the savepoint and finds counts as
    // before.
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.paso, PasoOrden::Registro);
    EXPECT_FALSE(r.error.empty());
    tr.rollbackToSavepoint("GUARDAR");
    EXPECT_EQ(conteos(), antes);
}

TEST_F(MarcasTest, OrdenConConsignatarioNuevoYTipoInvalido) {
    OrdenDocumento o = orden("O", "#3001");
    // With customer and address 0 and consignee type N, a customer and an address are created and
    // returned in the result, and the header uses that customer.
    o.clienteId = 0;
    o.dirCliId = 0;
    o.consignatario = DatosConsignatario{.Tipo = "N", .NombreConsig = "Comprador Nuevo", .Pais = "México"};
    const ResultadoOrden r = escritor->EscribeOrden(o);
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_GT(r.clienteId, 0);
    EXPECT_GT(r.dirCliId, 0);
    EXPECT_EQ(fila("SELECT CLIENTE_ID FROM DOCTOS_PV WHERE DOCTO_PV_ID = :ID", {{"ID", r.doctoId}})["CLIENTE_ID"],
              std::to_string(r.clienteId));

    OrdenDocumento malo = orden("X", "#3002");
    const ResultadoOrden m = escritor->EscribeOrden(malo);
    EXPECT_FALSE(m.ok());
    // A type outside O, V, P and R fails with this message.
    EXPECT_EQ(m.error, "El tipo de documento \"X\" no es válido; use O, V, P o R en el configurador.");

    // With no default currency, creating the consignee's customer fails at the Cliente step, even
    // though orden set the fixture customer's id.
    db::Query(tr, "UPDATE MONEDAS SET ES_PREDET = 'N'").execute();
    OrdenDocumento sinMoneda = orden("O", "#3003");
    sinMoneda.consignatario = DatosConsignatario{.Tipo = "N", .NombreConsig = "Otro Comprador"};
    const ResultadoOrden s = escritor->EscribeOrden(sinMoneda);
    EXPECT_FALSE(s.ok());
    EXPECT_EQ(s.paso, PasoOrden::Cliente);
    EXPECT_EQ(s.error, "Error al asignar el cliente: No existe una moneda predeterminada en Ordaxis.");
}

TEST_F(MarcasTest, SinDireccionDeClienteLaOrdenFallaSinEscribirNadaYLaSiguienteSeEscribe) {
    struct Caso {
        const char* nombre;
        const char* tipo;
        std::optional<DatosConsignatario> consignatario;
    };
    const Caso casos[] = {
        {"opcion de cliente X, pedido", "P", DatosConsignatario{.Tipo = "X", .NombreConsig = "Comprador"}},
        {"opcion de cliente X, venta de mostrador", "V", DatosConsignatario{.Tipo = "X", .NombreConsig = "Comprador"}},
        {"sin consignatario y direccion 0", "O", std::nullopt},
    };
    // A type V folio on the register, for the counter-sale case.
    seed::cashRegisterFolio(tr, caja, 'V', "B", 1);
    int n = 0;
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        const std::string idTienda = "#40" + std::to_string(++n);
        const auto antes = conteos();
        tr.savepoint("GUARDAR");
        OrdenDocumento o = orden(c.tipo, idTienda);
        o.dirCliId = 0;
        o.consignatario = c.consignatario;
        // Consignee option X on P and V, or no consignee on O, each with address 0.
        const ResultadoOrden r = escritor->EscribeOrden(o);
        EXPECT_EQ(r.estado, ResultadoOrden::Estado::Fallida);
        EXPECT_EQ(r.paso, PasoOrden::Cliente);
        EXPECT_EQ(r.error, "El pedido " + idTienda +
                               " no tiene dirección de cliente; no se escribió el documento. Revise la opción de "
                               "cliente de la tienda en el configurador.");
        EXPECT_EQ(r.doctoId, 0);
        // Counts are compared before rolling back, so the writer itself left no header, row or
        // mark.
        EXPECT_EQ(conteos(), antes);  // no header, row or processed mark
        tr.rollbackToSavepoint("GUARDAR");
        // A failed order is not marked, so the same store id can be written later.
        EXPECT_FALSE(escritor->YaProcesada(7, idTienda));

        // The next order of the same run, with its address, is written.
        tr.savepoint("GUARDAR");
        // The next order keeps orden's address and is written and marked; it stays in tr.
        const ResultadoOrden siguiente = escritor->EscribeOrden(orden(c.tipo, idTienda + "-B"));
        ASSERT_TRUE(siguiente.ok()) << siguiente.error;
        EXPECT_EQ(siguiente.dirCliId, cliente.mainAddressId);
        EXPECT_TRUE(escritor->YaProcesada(7, idTienda + "-B"));
    }
}

// ---- Article creation -------------------------------------------------------------------------

class DescripcionFalsa : public DescripcionArticuloML {
public:
    std::string texto;
    bool falla = false;
    std::vector<std::pair<std::string, std::string>> llamadas;
    std::string DescriptArtMercadoLibre(const std::string& id, const std::string& token) override {
        llamadas.emplace_back(id, token);
        if (falla) throw std::runtime_error("token vencido");
        return texto;
    }
};

class CreaArticuloTest : public EscritorTest {
protected:
    DescripcionFalsa descripciones;
    int64_t lista = 0;
    void SetUp() override {
        EscritorTest::SetUp();
        // The writer is rebuilt with notifications off and the fake as its description source.
        nuevoEscritor("N", &descripciones);
        lista = seed::priceList(tr, "Mercado Libre");
        cuentaMercadoLibre(lista);
        // Spaces at both ends, a CR LF pair and a tab, to check how the notes are cleaned.
        descripciones.texto = "  Playera de algodón\r\nTalla M\t ";
    }
};

TEST_F(CreaArticuloTest, CreaArticuloImpuestoPrecioSinImpuestoYClave) {
    // The SKU is given with spaces around it, and 116 is the price with tax.
    const int64_t id = escritor->CreaArticulo("Playera Azul", " SKU-77 ", "MLM123", "TOKEN-1", D("116"));
    ASSERT_GT(id, 0) << eventos.text();
    // The description is requested once, with the listing id and token as given.
    EXPECT_EQ(descripciones.llamadas, (std::vector<std::pair<std::string, std::string>>{{"MLM123", "TOKEN-1"}}));
    Fila a = fila("SELECT NOMBRE, ESTATUS, NOTAS_VENTAS FROM ARTICULOS WHERE ARTICULO_ID = :ID", {{"ID", id}});
    EXPECT_EQ(a["NOMBRE"], "Playera Azul");
    EXPECT_EQ(a["ESTATUS"], "A");
    // Notes lose the outer whitespace and the CR LF between lines, with no space put in its place.
    EXPECT_EQ(a["NOTAS_VENTAS"], "Playera de algodónTalla M");
    Fila i = fila("SELECT IMPUESTO_ID, TIPO_SELECCION FROM IMPUESTOS_ARTICULOS WHERE ARTICULO_ID = :ID", {{"ID", id}});
    // The default tax, kIva16, is linked with selection type T.
    EXPECT_EQ(i["IMPUESTO_ID"], std::to_string(seed::kIva16));
    EXPECT_EQ(i["TIPO_SELECCION"], "T");
    Fila p = fila("SELECT * FROM PRECIOS_ARTICULOS WHERE ARTICULO_ID = :ID", {{"ID", id}});
    EXPECT_EQ(p["PRECIO_EMPRESA_ID"], std::to_string(lista));
    // The list price is stored without tax, 116 / 1.16 = 100, with margin 0.
    EXPECT_EQ(D(p["PRECIO"]), D("100"));
    EXPECT_EQ(p["MONEDA_ID"], "1");
    EXPECT_EQ(D(p["MARGEN"]), D("0"));
    Fila k = fila("SELECT CLAVE_ARTICULO, ROL_CLAVE_ART_ID FROM CLAVES_ARTICULOS WHERE ARTICULO_ID = :ID", {{"ID", id}});
    // The key is stored trimmed.
    EXPECT_EQ(k["CLAVE_ARTICULO"], "SKU-77");
    EXPECT_EQ(k["ROL_CLAVE_ART_ID"], "17");
    EXPECT_TRUE(eventos.lines().empty());
}

TEST_F(CreaArticuloTest, SinSkuNoHayClaveYSinDescripcionLasNotasQuedanVacias) {
    // The description source throws; creation goes on with empty notes.
    descripciones.falla = true;
    const int64_t id = escritor->CreaArticulo("Gorra", "", "MLM9", "T", D("58"));
    ASSERT_GT(id, 0) << eventos.text();
    EXPECT_EQ(fila("SELECT NOTAS_VENTAS FROM ARTICULOS WHERE ARTICULO_ID = :ID", {{"ID", id}})["NOTAS_VENTAS"], "");
    // An empty SKU writes no key row, while price and tax rows are still written.
    EXPECT_EQ(cuenta("CLAVES_ARTICULOS"), 0);
    EXPECT_EQ(cuenta("PRECIOS_ARTICULOS"), 1);
    EXPECT_EQ(cuenta("IMPUESTOS_ARTICULOS"), 1);
}

TEST_F(CreaArticuloTest, SinImpuestoOListaDePreciosNoCreaNada) {
    struct Caso {
        const char* sql;
        const char* linea;
    } casos[] = {
        {"UPDATE IMPUESTOS SET ES_PREDET = 'N'", "Indique un impuesto predeterminado en Ordaxis"},
        {"UPDATE ZELTAR_TIENDAS_LINEA SET PRECIO_EMPRESA_ID = 0",
         "El precio de lista no ha sido configurado, agrégalo desde el ConfigSorvex.exe."},
        {"DELETE FROM ZELTAR_TIENDAS_LINEA",
         "El precio de lista no ha sido configurado, agrégalo desde el ConfigSorvex.exe."},
    };
    // No default tax, list id 0 on the store line, or no store line row: each returns 0, logs
    // exactly that one line and writes nothing.
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.sql);
        tr.savepoint("CASO");
        eventos.clear();
        db::Query(tr, c.sql).execute();
        const auto antes = conteos();
        EXPECT_EQ(escritor->CreaArticulo("Gorra", "G-1", "MLM9", "T", D("58")), 0);
        EXPECT_EQ(eventos.lines(), std::vector<std::string>{c.linea});
        EXPECT_EQ(conteos(), antes);
        tr.rollbackToSavepoint("CASO");
    }
}

TEST_F(CreaArticuloTest, UnaFallaAMedioCaminoNoDejaFilasYLaOrdenSigue) {
    const int64_t existente = seed::article(tr, {.name = "Existente"});
    // An existing article already holds SKU-DUP under the store key role, so the new article's key
    // collides.
    seed::articleKey(tr, existente, "SKU-DUP", seed::kStoreKeyRole);
    tr.savepoint("GUARDAR");
    // A customer written after the savepoint stands for the order's own earlier work.
    const int64_t previo = seed::customer(tr, {.name = "Escrito antes en la orden"}).id;
    const auto antes = conteos();
    EXPECT_EQ(escritor->CreaArticulo("Duplicado", "SKU-DUP", "MLM1", "T", D("116")), 0);
    // Whatever CreaArticulo wrote before the collision is gone while the customer remains, so the
    // failure undoes only the article's own rows.
    EXPECT_EQ(conteos(), antes);
    EXPECT_TRUE(eventos.contains("No se pudo crear el artículo \"Duplicado\"")) << eventos.text();
    // The order's own work is still there and the order's savepoint still works.
    EXPECT_EQ(fila("SELECT COUNT(*) AS N FROM CLIENTES WHERE CLIENTE_ID = :ID", {{"ID", previo}})["N"], "1");
    // The outer savepoint still works after the inner failure and removes the customer.
    tr.rollbackToSavepoint("GUARDAR");
    EXPECT_EQ(fila("SELECT COUNT(*) AS N FROM CLIENTES WHERE CLIENTE_ID = :ID", {{"ID", previo}})["N"], "0");

    // PRECIO_CON_IMPTO is made to fail; creation returns 0 and leaves no rows.
    seed::failProcedure(tr, "PRECIO_CON_IMPTO");
    const auto antesPrecio = conteos();
    EXPECT_EQ(escritor->CreaArticulo("Sin precio", "", "MLM2", "T", D("116")), 0);
    EXPECT_EQ(conteos(), antesPrecio);
}

}  // namespace
}  // namespace sorvex::engine::prueba
